/*
 * Implements the serial device on Win32 overlapped I/O, giving callers positive numbers that open_
 * maps to the system's handles. Operations look their number up first and fail when it is unknown.
 * Read and Write start a transfer and then wait in Finish, so the calling thread is held until it
 * completes. A watch belongs to the caller of Watch; watches_ keeps a plain pointer to it, so that
 * Close can silence it before the handle goes, and the watch's destructor removes the entry
 * through Forget.
 */
#include "serial/WinSerialDevice.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <limits>

#include "serial/ComPorts.h"
#include "serial/PlatformSerialDevice.h"
#include "serial/WinPortWatch.h"

namespace h8::serial {
namespace {

bool InByteRange(std::int32_t v) {
    return v >= 0 && v <= 255;
}

// Values the DCB's fields cannot hold are refused here, as the driver would.
bool Representable(const LineSettings& s) {
    // The casts in SetLineSettings would otherwise wrap: a baud rate of 4294967296 would become 0,
    // and so would a limit of 65536.
    return s.baudRate > 0 && s.baudRate <= std::numeric_limits<DWORD>::max() &&
           InByteRange(s.dataBits) && s.parity >= 0 && s.parity <= 4 && s.stopBits >= 0 &&
           s.stopBits <= 2 && InByteRange(s.xonChar) && InByteRange(s.xoffChar) &&
           s.xonLimit >= 0 && s.xonLimit <= 65535 && s.xoffLimit >= 0 && s.xoffLimit <= 65535;
}

}  // namespace

// Turns a port name into the device path that CreateFileW needs, in upper case and with the prefix
// added; without the prefix Windows opens only COM1 to COM9. "com10" and "\\.\COM10" both give
// "\\.\COM10". Any other form gives an empty path, which Open takes as failure.
std::wstring WindowsDevicePath(const std::string& comName) {
    std::string name = comName;
    const std::string devicePrefix = "\\\\.\\";
    if (name.rfind(devicePrefix, 0) == 0) name.erase(0, devicePrefix.size());
    // COM and one to nine digits.
    if (name.size() < 4 || name.size() > 12) return {};
    std::string upper = name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.compare(0, 3, "COM") != 0) return {};
    const std::string digits = upper.substr(3);
    // Refuses a non-digit and a number made of zeros alone, such as COM0; leading zeros before
    // another digit are kept as they stand.
    if (!std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }) ||
        std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; })) {
        return {};
    }
    return L"\\\\.\\COM" + std::wstring(digits.begin(), digits.end());
}

WinSerialDevice::~WinSerialDevice() {
    // Silenced while the handles are still open, since ending a wait needs its port. It also drops
    // the watch's callback, so a watch that outlives this device does not call Forget on it.
    for (const auto& [number, watch] : watches_) watch->Silence();
    for (const auto& [number, handle] : open_) ::CloseHandle(handle);
}

void* WinSerialDevice::Find(std::int32_t handle) const {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : it->second;
}

// An overlapped call finished: its result, waiting for it if need be.
// A time-out is no failure: the call returns what it moved until then
// (Windows reports success; Wine reports ERROR_TIMEOUT).
static bool Finish(HANDLE h, BOOL started, OVERLAPPED& ov, DWORD& done) {
    // A call that finished at once still goes on to GetOverlappedResult, which supplies the byte
    // count.
    if (started == 0 && ::GetLastError() != ERROR_IO_PENDING) return false;
    if (::GetOverlappedResult(h, &ov, &done, TRUE) != 0) return true;
    const DWORD err = ::GetLastError();
    return err == ERROR_TIMEOUT || err == ERROR_SEM_TIMEOUT;
}

// Opens for overlapped use, because on a synchronous handle the watch's outstanding wait would
// hold up reads and writes. Returns -1 on failure.
std::int32_t WinSerialDevice::Open(const std::string& name) {
    const std::wstring path = WindowsDevicePath(name);
    if (path.empty()) return -1;
    // Share mode 0: no one else opens the port while we hold it.
    HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED, nullptr);
    if (h == INVALID_HANDLE_VALUE) return -1;
    // Refuses whatever opened under the name but is not a character device.
    if (::GetFileType(h) != FILE_TYPE_CHAR) {
        ::CloseHandle(h);
        return -1;
    }
    // Numbers stay above 0, as 0 and below mean failure, and those still in use are passed over:
    // with 1 and 2 open and next_ at 1, the new port gets 3.
    while (open_.count(next_) != 0 || next_ <= 0) {
        next_ = next_ == std::numeric_limits<std::int32_t>::max() ? 1 : next_ + 1;
    }
    const std::int32_t number = next_++;
    open_[number] = h;
    return number;
}

bool WinSerialDevice::SetQueueSizes(std::int32_t handle, std::int32_t inQueue,
                                    std::int32_t outQueue) {
    HANDLE h = Find(handle);
    // A negative size would turn into a huge one in the casts below.
    if (h == nullptr || inQueue <= 0 || outQueue <= 0) return false;
    return ::SetupComm(h, static_cast<DWORD>(inQueue), static_cast<DWORD>(outQueue)) != 0;
}

bool WinSerialDevice::GetLineSettings(std::int32_t handle, LineSettings& settings) {
    HANDLE h = Find(handle);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (h == nullptr || ::GetCommState(h, &dcb) == 0) return false;
    // Works on a copy, so the caller's record changes only on success and any field not set below
    // keeps its value.
    LineSettings s = settings;
    s.baudRate = dcb.BaudRate;
    s.dataBits = dcb.ByteSize;
    s.parity = dcb.Parity;
    s.stopBits = dcb.StopBits;
    s.binary = dcb.fBinary != 0;
    s.checkParity = dcb.fParity != 0;
    s.ctsFlow = dcb.fOutxCtsFlow != 0;
    s.dsrFlow = dcb.fOutxDsrFlow != 0;
    s.xonXoffOut = dcb.fOutX != 0;
    s.xonXoffIn = dcb.fInX != 0;
    // Through unsigned char, because plain char is signed here: 0x91 would otherwise arrive as
    // -111 instead of 145 and fail the range check when set again.
    s.xonChar = static_cast<unsigned char>(dcb.XonChar);
    s.xoffChar = static_cast<unsigned char>(dcb.XoffChar);
    s.xonLimit = dcb.XonLim;
    s.xoffLimit = dcb.XoffLim;
    settings = s;
    return true;
}

bool WinSerialDevice::SetLineSettings(std::int32_t handle, const LineSettings& settings) {
    HANDLE h = Find(handle);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // The current state is read first and serves as the base for the changes.
    if (h == nullptr || !Representable(settings) || ::GetCommState(h, &dcb) == 0) return false;
    // Fields the record does not carry (DTR, RTS, error and null handling)
    // keep what the driver reported.
    dcb.BaudRate = static_cast<DWORD>(settings.baudRate);
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = static_cast<BYTE>(settings.parity);  // NOPARITY .. SPACEPARITY
    dcb.StopBits = static_cast<BYTE>(settings.stopBits);
    dcb.fBinary = settings.binary ? TRUE : FALSE;
    dcb.fParity = settings.checkParity ? TRUE : FALSE;
    dcb.fOutxCtsFlow = settings.ctsFlow ? TRUE : FALSE;
    dcb.fOutxDsrFlow = settings.dsrFlow ? TRUE : FALSE;
    dcb.fOutX = settings.xonXoffOut ? TRUE : FALSE;
    dcb.fInX = settings.xonXoffIn ? TRUE : FALSE;
    dcb.XonChar = static_cast<char>(settings.xonChar);
    dcb.XoffChar = static_cast<char>(settings.xoffChar);
    dcb.XonLim = static_cast<WORD>(settings.xonLimit);
    dcb.XoffLim = static_cast<WORD>(settings.xoffLimit);
    return ::SetCommState(h, &dcb) != 0;
}

bool WinSerialDevice::SetTimeouts(std::int32_t handle, const Timeouts& timeouts) {
    HANDLE h = Find(handle);
    if (h == nullptr) return false;
    COMMTIMEOUTS t{};
    // A value of -1 becomes MAXDWORD; with both read totals at 0, that makes a read return at once
    // with the bytes already received.
    t.ReadIntervalTimeout = static_cast<DWORD>(timeouts.readIntervalMs);
    t.ReadTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.readPerByteMs);
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeouts.readBaseMs);
    t.WriteTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.writePerByteMs);
    t.WriteTotalTimeoutConstant = static_cast<DWORD>(timeouts.writeBaseMs);
    return ::SetCommTimeouts(h, &t) != 0;
}

// The call behind this also clears the port's error state, which is why the receiver repeats it
// after a failed read. The error bits themselves are not passed on.
bool WinSerialDevice::BytesWaiting(std::int32_t handle, std::int32_t& inQueue) {
    HANDLE h = Find(handle);
    DWORD errors = 0;
    COMSTAT stat{};
    if (h == nullptr || ::ClearCommError(h, &errors, &stat) == 0) return false;
    inQueue = static_cast<std::int32_t>(
        std::min<DWORD>(stat.cbInQue, std::numeric_limits<std::int32_t>::max()));
    return true;
}

bool WinSerialDevice::Read(std::int32_t handle, std::span<std::uint8_t> into, std::int32_t& read) {
    read = 0;
    HANDLE h = Find(handle);
    if (h == nullptr) return false;
    if (into.empty()) return true;
    OVERLAPPED ov{};
    // Each transfer has its own event. Without one, the wait would be on the port handle, which
    // another operation, such as the watch's, can signal as well.
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ov.hEvent == nullptr) return false;
    DWORD got = 0;
    // Capped at 1073741824 bytes, so that the count fits the signed result.
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(into.size(), 1u << 30));
    const bool ok = Finish(h, ::ReadFile(h, into.data(), ask, nullptr, &ov), ov, got);
    ::CloseHandle(ov.hEvent);
    if (!ok) return false;
    read = static_cast<std::int32_t>(got);
    return true;
}

bool WinSerialDevice::Write(std::int32_t handle, std::span<const std::uint8_t> bytes,
                            std::int32_t& written) {
    written = 0;
    HANDLE h = Find(handle);
    if (h == nullptr) return false;
    if (bytes.empty()) return true;
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ov.hEvent == nullptr) return false;
    DWORD put = 0;
    const DWORD count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    // A write cut short by the time-out reports success with fewer bytes.
    const bool ok = Finish(h, ::WriteFile(h, bytes.data(), count, nullptr, &ov), ov, put);
    ::CloseHandle(ov.hEvent);
    // Set on failure too, unlike in Read: it holds what the transfer reported, or 0 if it did not
    // start.
    written = static_cast<std::int32_t>(put);
    return ok;
}

bool WinSerialDevice::Close(std::int32_t handle) {
    const auto it = open_.find(handle);
    if (it == open_.end()) return false;
    if (const auto w = watches_.find(handle); w != watches_.end()) {
        // Must come before CloseHandle, as the watch's wait runs on this handle. Silencing drops
        // the callback to Forget, so the entry is erased here; the watch object stays with its
        // owner.
        w->second->Silence();
        watches_.erase(w);
    }
    const BOOL ok = ::CloseHandle(it->second);
    // The number is given up even when CloseHandle fails.
    open_.erase(it);
    return ok != 0;
}

std::unique_ptr<PortWatch> WinSerialDevice::Watch(std::int32_t handle, PortWatchEvents events) {
    HANDLE h = Find(handle);
    if (h == nullptr) return nullptr;
    // One watch per port: a second one takes over from the first.
    if (const auto it = watches_.find(handle); it != watches_.end()) it->second->Silence();
    // Built after the old watch is silenced: ending that wait sets the port's event mask to 0,
    // which would undo the mask the new watch sets.
    auto watch = std::make_unique<WinPortWatch>(h, std::move(events),
                                                [this](WinPortWatch* w) { Forget(w); });
    watches_[handle] = watch.get();
    return watch;
}

// Searches by pointer, so a watch can remove only its own entry. Returns right after the erase,
// which invalidates the iterator.
void WinSerialDevice::Forget(WinPortWatch* watch) {
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (it->second == watch) {
            watches_.erase(it);
            return;
        }
    }
}

bool NumberedPseudoTerminal(const std::string& /*deviceName*/) {
    return false;  // COM ports keep their names
}

// The map is not needed, because WindowsDevicePath derives the path from the COM name alone.
std::unique_ptr<SerialDevice> MakePlatformSerialDevice(const ComPortMap& /*map*/) {
    return std::make_unique<WinSerialDevice>();
}

}  // namespace h8::serial
