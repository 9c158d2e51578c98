#include <windows.h>

#include "workbench/RecordFile.h"

namespace h8::workbench {

namespace {

std::string SystemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr,
                                              0, nullptr, nullptr);
        message.resize(static_cast<std::size_t>(bytes));
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), bytes,
                            nullptr, nullptr);
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
            message.pop_back();
        }
    }
    if (text != nullptr) LocalFree(text);
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace

struct RecordFile::Native {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

RecordFile::RecordFile() : native_(std::make_unique<Native>()) {}
RecordFile::~RecordFile() {
    Close();
}

RecordFile::OpenResult RecordFile::Open(const std::filesystem::path& path) {
    Close();
    // Every share mode: the monitor appends, renames or deletes while it is open.
    native_->handle = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (native_->handle != INVALID_HANDLE_VALUE) {
        // A pipe or a device under the record's name is no record.
        if (GetFileType(native_->handle) == FILE_TYPE_DISK) return OpenResult::Opened;
        Close();
        error_ = kNotAFile;
        return OpenResult::Failed;
    }
    const DWORD code = GetLastError();
    // A folder does not open without backup semantics: say what it is.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error_ = kNotAFile;
        return OpenResult::Failed;
    }
    error_ = SystemMessage(code);
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? OpenResult::Missing
                                                                        : OpenResult::Failed;
}

bool RecordFile::Stat(std::uint64_t& size, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(native_->handle, &info)) {
        error_ = SystemMessage(GetLastError());
        return false;
    }
    size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity = {info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    return true;
}

std::int64_t RecordFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t count,
                                std::string& error) const {
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = count - done;
        const DWORD want = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(native_->handle, buffer + done, want, &got, &where)) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) break;
            error = SystemMessage(code);
            return -1;
        }
        if (got == 0) break;
        done += got;
    }
    return static_cast<std::int64_t>(done);
}

void RecordFile::Close() {
    if (native_->handle != INVALID_HANDLE_VALUE) CloseHandle(native_->handle);
    native_->handle = INVALID_HANDLE_VALUE;
}

}  // namespace h8::workbench
