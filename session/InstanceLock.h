#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace h8::session {

// Detects another running instance of the program for the same application
// folder, whoever runs it and whatever its environment says (a desktop
// session, cron and su differ in XDG_RUNTIME_DIR).  The lock is one the
// kernel releases when the process dies, however it dies, on the file
// kLockFileName in the folder itself: an flock on Linux, the file opened
// for this process alone on Windows.  A folder that takes no such file (a
// read-only copy) falls back to a lock of the user's own: an flock in the
// user's runtime folder, a named mutex of the user's session.
class InstanceLock {
  public:
    static constexpr const char* kLockFileName = "h8monitor.lock";

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another
    // instance holds it.  An unusable lock counts as no other instance.
    bool TryAcquire(const std::filesystem::path& appDir);
    void Release();

    // The lock file of `appDir`, one path however the folder is spelled.
    static std::filesystem::path LockPath(const std::filesystem::path& appDir);
    // The user's own lock for a folder that takes no lock file (on Windows:
    // the mutex's name); `runtimeDir` empty means the default.
    static std::filesystem::path FallbackLockPath(const std::filesystem::path& appDir,
                                                  const std::string& runtimeDir = {});

  private:
    std::intptr_t held_ = -1;  // the locked descriptor, or the mutex handle
    // Windows: a second mutex named after the folder alone, which the
    // installer can find ("Local\h8monitor-running-" and the folder in lower
    // case with "/" for "\").
    [[maybe_unused]] std::intptr_t runningMark_ = -1;
};

}  // namespace h8::session
