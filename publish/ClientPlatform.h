#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace h8::publish {

// What the client's thread waits on: the library's socket and a wake-up that
// other threads send.  An eventfd and poll on Linux; a loopback datagram
// socket and WSAPoll on Windows, where only sockets can be polled.
class SocketWaiter {
  public:
    SocketWaiter() = default;
    ~SocketWaiter();
    SocketWaiter(const SocketWaiter&) = delete;
    SocketWaiter& operator=(const SocketWaiter&) = delete;

    // Empty, or why the wake-up cannot be made.
    std::string Open();
    void Close();

    // From any thread.  Wake-ups sent before the waiter looks count as one.
    void Wake();

    struct Ready {
        bool socket = false;  // readable, closed by the far end, or in error
        bool writable = false;
    };
    // Until `socket` (negative: none) is ready as asked or closed, a Wake
    // (taken), or `timeoutMs`.  Closing is seen without `read` too.
    Ready Wait(int socket, bool read, bool write, int timeoutMs);

  private:
    std::intptr_t handle_ = -1;  // the eventfd, or the datagram socket
    std::atomic<bool> pending_{false};
};

// The UTC milliseconds since 1970 and the local offset from UTC in seconds.
struct LocalTime {
    std::int64_t msSinceEpoch = 0;
    int offsetSeconds = 0;
};
// Now, and the offset that holds now.
LocalTime LocalTimeNow();

// Names the calling thread "h8-mqtt", so that its CPU time can be told from
// the window's.
void NameClientThread();

// The system's text for the error a failed library call left in errno (on
// Windows the library puts socket error numbers there).
std::string LibraryErrorText();

// Empty when the file at `path` is a plain file that can be opened for
// reading, or why not ("is not a plain file", "cannot be read: ...").
std::string UnreadableFile(const std::string& path);

// `path` in the form the client library (and the TLS library under it) can
// open: on Windows the library opens files through the ANSI code page, so a
// path with characters outside it goes by its short form.
std::string LibraryFilePath(const std::string& path);

}  // namespace h8::publish
