// winsock2.h must come before windows.h.
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <cstring>

#include "publish/ClientPlatform.h"
#include "publish/WinText.h"

namespace h8::publish {
namespace {

SOCKET AsSocket(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

bool IsAscii(std::wstring_view text) {
    for (const wchar_t c : text) {
        if (c > 0x7f) return false;
    }
    return true;
}

}  // namespace

SocketWaiter::~SocketWaiter() {
    Close();
}

// A datagram socket on the loopback connected to itself: what Wake sends,
// Wait sees on it.  The client library has started Winsock already.
std::string SocketWaiter::Open() {
    // A negative handle_ means closed, so a second Open keeps the socket it has.
    if (handle_ >= 0) return {};
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return win::SystemMessage(::WSAGetLastError());
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    // Binding to port 0 lets the system pick a free port; getsockname writes that port into
    // address, and connect then aims the socket at itself. The order matters, since before the
    // bind there is no port to connect to.
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        // Saved first, because closesocket may replace the thread's last error.
        const int error = ::WSAGetLastError();
        ::closesocket(s);
        return win::SystemMessage(error);
    }
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    handle_ = static_cast<std::intptr_t>(s);
    return {};
}

void SocketWaiter::Close() {
    if (handle_ < 0) return;
    ::closesocket(AsSocket(handle_));
    handle_ = -1;
}

void SocketWaiter::Wake() {
    // The exchange lets one caller through: whoever finds pending_ already true returns without
    // sending a second datagram.
    if (handle_ < 0 || pending_.exchange(true)) return;
    const char one = 1;
    ::send(AsSocket(handle_), &one, 1, 0);
}

SocketWaiter::Ready SocketWaiter::Wait(int socket, bool read, bool write, int timeoutMs) {
    SHORT events = 0;
    if (read) events |= POLLRDNORM;
    if (write) events |= POLLWRNORM;
    WSAPOLLFD fds[2] = {{AsSocket(handle_), POLLRDNORM, 0},
                        {static_cast<SOCKET>(socket), events, 0}};
    ::WSAPoll(fds, socket >= 0 ? 2 : 1, timeoutMs);
    if (fds[0].revents & POLLRDNORM) {
        pending_ = false;
        char buffer[64];
        while (::recv(AsSocket(handle_), buffer, sizeof buffer, 0) > 0) {
        }
    }
    // Without a socket, WSAPoll was given the first entry alone, so this was just a wait for Wake
    // or the timeout.
    if (socket < 0) return {};
    // An error or hang-up is reported as readable even when `read` was false, so the caller goes
    // to the socket and meets the failure there.
    return {(fds[1].revents & (POLLRDNORM | POLLERR | POLLHUP)) != 0,
            (fds[1].revents & POLLWRNORM) != 0};
}

LocalTime LocalTimeNow() {
    FILETIME now{};
    ::GetSystemTimePreciseAsFileTime(&now);
    // 100 ns steps since 1601.
    const auto ticks = (std::int64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;
    const std::int64_t ms = (ticks - kTicksTo1970) / 10'000;
    // The offset from the same instant turned into local time, so that the
    // two cannot disagree (daylight saving included).
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME localFile{};
    // Stays 0, which means UTC, if one of the conversions fails.
    int offset = 0;
    if (::FileTimeToSystemTime(&now, &utc) &&
        ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) &&
        ::SystemTimeToFileTime(&local, &localFile)) {
        // SYSTEMTIME ends at milliseconds, so localTicks can fall short by less than one. For a
        // zone one hour ahead the difference may come to 3599 whole seconds; adding 30 gives 3629,
        // dividing by 60 gives 60 minutes, and the result is 3600. West of UTC the 30 is
        // subtracted, because the division truncates towards zero.
        const auto localTicks =
            (std::int64_t{localFile.dwHighDateTime} << 32) | localFile.dwLowDateTime;
        // Both drop the same sub-millisecond part; round to whole minutes.
        offset = static_cast<int>(
            ((localTicks - ticks) / 10'000'000 + (localTicks >= ticks ? 30 : -30)) / 60 * 60);
    }
    return {ms, offset};
}

void NameClientThread() {
    // Looked up: the toolchain's headers do not declare it, and a Windows
    // before 10 does not have it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto set = kernel ? reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(
                                  ::GetProcAddress(kernel, "SetThreadDescription")))
                            : nullptr;
    // Where the function was not found the thread simply stays unnamed.
    if (set) set(::GetCurrentThread(), L"h8-mqtt");
}

std::string LibraryErrorText() {
    // One variable carries two ranges of codes: Winsock's start at WSABASEERR and need the
    // system's message table, the smaller ones belong to the C runtime and strerror.
    const int code = errno;
    if (code >= WSABASEERR) return win::SystemMessage(static_cast<std::uint32_t>(code));
    return std::strerror(code);
}

std::string UnreadableFile(const std::string& path) {
    // Sharing read, write and delete keeps this brief look from failing because another program
    // has the file open for writing. No backup semantics are asked for, so a folder fails here and
    // is reported as unreadable.
    const HANDLE file = ::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "cannot be read: " + win::SystemMessage(::GetLastError());
    // Pipes and character devices such as NUL open without error but are not of the disk type.
    const bool plain = ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    return plain ? std::string() : "is not a plain file";
}

std::string LibraryFilePath(const std::string& path) {
    const std::wstring wide = win::WidePath(path);
    // Characters the ANSI code page holds go through as they are.
    BOOL lost = FALSE;
    // The length -1 makes n count the closing null. Best-fit matching is off, so a character the
    // code page lacks sets `lost` instead of turning into a similar one, which would name a
    // different file.
    const int n = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0,
                                        nullptr, &lost);
    // ASCII has the same bytes in UTF-8 and in the ANSI code page, so no conversion is needed.
    if (n > 0 && !lost && IsAscii(wide)) return path;
    if (n > 0 && !lost) {
        std::string ansi(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, ansi.data(), n,
                              nullptr, nullptr);
        // Drops the closing null: a path of 12 single-byte characters had n = 13.
        ansi.resize(static_cast<std::size_t>(n - 1));
        return ansi;
    }
    // The short 8.3 name is the remaining way to spell the path in ASCII. A volume may keep no
    // such names; the path then goes back unchanged.
    const DWORD size = ::GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size == 0) return path;
    std::wstring shortPath(size, L'\0');
    const DWORD got = ::GetShortPathNameW(wide.c_str(), shortPath.data(), size);
    // On success the count leaves out the null and is below size; a larger one means the name grew
    // between the two calls.
    if (got == 0 || got >= size) return path;
    shortPath.resize(got);
    return IsAscii(shortPath) ? win::Utf8(shortPath) : path;
}

}  // namespace h8::publish
