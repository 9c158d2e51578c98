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

}  // namespace

InstanceLock::~InstanceLock() {
    Release();
}

std::filesystem::path InstanceLock::LockPath(const std::filesystem::path& appDir,
                                             const std::string& /*runtimeDir*/) {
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
    // Local\: the user's session; the security identifier: the user.
    return std::filesystem::path("Local\\h8monitor-" + UserSid() + "-" + HashHex(folder));
}

bool InstanceLock::TryAcquire(const std::filesystem::path& appDir) {
    Release();
    const std::wstring name = LockPath(appDir).wstring();
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
    const DWORD err = ::GetLastError();
    if (mutex == nullptr) {
        // An object of that name planted by another user, or none could be
        // made: a lock we cannot use must not decide whether we start.
        platform::Diagnose("cannot create the instance lock (error " + std::to_string(err) + ")");
        return true;
    }
    if (err == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return false;
    }
    held_ = reinterpret_cast<std::intptr_t>(mutex);
    return true;
}

void InstanceLock::Release() {
    if (held_ != -1) {
        ::CloseHandle(reinterpret_cast<HANDLE>(held_));
        held_ = -1;
    }
}

}  // namespace h8::session
