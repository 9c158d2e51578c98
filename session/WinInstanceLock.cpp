#include "platform/Diagnostics.h"
#include "session/InstanceLock.h"

#include <windows.h>
#include <sddl.h>

#include <cstdio>

#include <string>
#include <vector>

namespace h8::session {
namespace {

// FNV-1a over the UTF-16 units of the folder's path: a short stable name.
std::string HashHex(const std::wstring& text) {
    std::uint64_t h = 1469598103934665603ull;
    for (wchar_t c : text) {
        for (int shift = 0; shift < 16; shift += 8) {
            h ^= static_cast<unsigned char>((static_cast<unsigned>(c) >> shift) & 0xff);
            h *= 1099511628211ull;
        }
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// The string form of the user's security identifier ("S-1-5-21-..."), so
// two users of one session never share the lock; "user" if it is unknown.
std::string UserSid() {
    std::string result = "user";
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return result;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0) {
        const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
        char* text = nullptr;
        if (::ConvertSidToStringSidA(user->User.Sid, &text) != 0 && text != nullptr) {
            result = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return result;
}

// The folder as one spelling: canonical, lower case, no trailing separator.
std::wstring FolderKey(const std::filesystem::path& appDir) {
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(appDir, ec);
    if (ec) canonical = appDir;
    // Folder names differ in letter case only in their spelling.
    std::wstring folder = canonical.wstring();
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    if (!folder.empty()) {
        ::CharLowerBuffW(folder.data(), static_cast<DWORD>(folder.size()));
    }
    return folder;
}

// The mutex the installer and the uninstaller look for: they know the
// folder, not the user's security identifier.
std::wstring RunningMarkName(const std::filesystem::path& appDir) {
    std::wstring folder = FolderKey(appDir);
    for (wchar_t& c : folder) {
        if (c == L'\\') c = L'/';
    }
    return L"Local\\h8monitor-running-" + folder;
}

}  // namespace

InstanceLock::~InstanceLock() {
    Release();
}

std::filesystem::path InstanceLock::LockPath(const std::filesystem::path& appDir) {
    return std::filesystem::path(FolderKey(appDir)) / kLockFileName;
}

std::filesystem::path InstanceLock::FallbackLockPath(const std::filesystem::path& appDir,
                                                     const std::string& /*runtimeDir*/) {
    // Local\: the user's session; the security identifier: the user.
    return std::filesystem::path("Local\\h8monitor-" + UserSid() + "-" +
                                 HashHex(FolderKey(appDir)));
}

bool InstanceLock::TryAcquire(const std::filesystem::path& appDir) {
    Release();
    // The folder's own file, opened for this process alone: every session
    // and every user meets it, and it goes when its holder does, however
    // the holder ends.
    const std::wstring path = LockPath(appDir).wstring();
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        held_ = reinterpret_cast<std::intptr_t>(file);
    } else {
        const DWORD err = ::GetLastError();
        if (err == ERROR_SHARING_VIOLATION) return false;
        // A folder that takes no file takes no writes either; the user's
        // own mutex still keeps a second start of theirs out.
        const std::u8string shown = LockPath(appDir).u8string();
        platform::Diagnose("cannot use the instance lock " +
                           std::string(shown.begin(), shown.end()) + " (error " +
                           std::to_string(err) + "); using a mutex of the session");
        const std::wstring name = FallbackLockPath(appDir).wstring();
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
        const DWORD mutexErr = ::GetLastError();
        if (mutex == nullptr) {
            // An object of that name planted by another user, or none could
            // be made: a lock we cannot use must not decide whether we start.
            platform::Diagnose("cannot create the instance lock (error " +
                               std::to_string(mutexErr) + ")");
            return true;
        }
        if (mutexErr == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mutex);
            return false;
        }
        held_ = reinterpret_cast<std::intptr_t>(mutex);
    }
    // A name too long for the system leaves the mark out.
    if (HANDLE mark = ::CreateMutexW(nullptr, FALSE, RunningMarkName(appDir).c_str())) {
        runningMark_ = reinterpret_cast<std::intptr_t>(mark);
    }
    return true;
}

void InstanceLock::Release() {
    if (held_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(held_));
        held_ = -1;
    }
    if (runningMark_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(runningMark_));
        runningMark_ = -1;
    }
}

}  // namespace h8::session
