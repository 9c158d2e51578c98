#include "settings/AtomicFile.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace h8::settings {
namespace {

std::string Reason(const char* what, DWORD err) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, err, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = std::string(what) + ": error " + std::to_string(err);
    if (n > 0 && text != nullptr) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0,
                                                nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(bytes), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), utf8.data(), bytes, nullptr,
                              nullptr);
        while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r' || utf8.back() == ' '))
            utf8.pop_back();
        message += " (" + utf8 + ")";
    }
    if (text != nullptr) ::LocalFree(text);
    return message;
}

bool WriteAll(HANDLE h, std::string_view bytes, std::string& error) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD put = 0;
        if (::WriteFile(h, bytes.data(), chunk, &put, nullptr) == 0) {
            error = Reason("write", ::GetLastError());
            return false;
        }
        bytes.remove_prefix(put);
    }
    return true;
}

// A name in the target's folder that no other file has; the process id and
// a counter keep two writers (or two calls) apart.
HANDLE CreateTemporary(const std::filesystem::path& target, std::filesystem::path& tmp,
                       std::string& error) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = target;
        tmp.replace_filename(L"." + target.filename().wstring() + L".tmp" +
                             std::to_wstring(::GetCurrentProcessId()) + L"-" +
                             std::to_wstring(counter++));
        HANDLE h = ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) {
            error = Reason("create temporary file", err);
            return INVALID_HANDLE_VALUE;
        }
    }
    error = "create temporary file: no free name";
    return INVALID_HANDLE_VALUE;
}

}  // namespace

FileBytes ReadWholeFile(const std::filesystem::path& path) {
    FileBytes r;
    // Others may read and replace the file while we read it.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return r;
        r.status = FileBytes::Status::Failed;
        r.error = Reason("open", err);
        return r;
    }
    // A pipe or a device in the file's place would wait in ReadFile.
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        r.status = FileBytes::Status::Failed;
        r.error = "open: not a regular file";
        return r;
    }
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (::ReadFile(h, buf, sizeof buf, &got, nullptr) == 0) {
            r.status = FileBytes::Status::Failed;
            r.error = Reason("read", ::GetLastError());
            r.bytes.clear();
            ::CloseHandle(h);
            return r;
        }
        if (got == 0) break;
        r.bytes.append(buf, got);
    }
    ::CloseHandle(h);
    r.status = FileBytes::Status::Ok;
    return r;
}

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         std::string& error) {
    std::filesystem::path tmp;
    HANDLE h = CreateTemporary(path, tmp, error);
    if (h == INVALID_HANDLE_VALUE) return false;

    bool ok = WriteAll(h, bytes, error);
    if (ok && ::FlushFileBuffers(h) == 0) {
        error = Reason("flush", ::GetLastError());
        ok = false;
    }
    if (::CloseHandle(h) == 0 && ok) {
        error = Reason("close", ::GetLastError());
        ok = false;
    }
    if (ok) {
        // ReplaceFileW keeps the old file's attributes and security; it needs
        // the old file to exist, so a first write moves the new one in place.
        // Both are asked to reach the disk before they return.
        // A folder in the file's place is never replaced: Windows refuses it,
        // Wine's ReplaceFileW would move the folder away.
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        bool placed = false;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            error = Reason("replace", ERROR_ACCESS_DENIED) + ": a folder has the file's name";
            ok = false;
        } else if (attributes != INVALID_FILE_ATTRIBUTES) {
            placed = ::ReplaceFileW(path.c_str(), tmp.c_str(), nullptr,
                                    REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
        }
        if (ok && !placed &&
            ::MoveFileExW(tmp.c_str(), path.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            error = Reason("rename", ::GetLastError());
            ok = false;
        }
    }
    if (!ok) {
        ::DeleteFileW(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace h8::settings
