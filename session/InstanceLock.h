#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace h8::session {

// Detects another running instance of the program for the same user and the
// same application folder.  The lock is one the kernel releases when the
// process dies, however it dies: an flock on a file in the user's runtime
// folder on Linux, a named mutex of the user's session on Windows.
class InstanceLock {
  public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another
    // instance holds it.  An unusable lock folder counts as no other instance.
    bool TryAcquire(const std::filesystem::path& appDir);
    void Release();

    // Where the lock for `appDir` lives (on Windows: the mutex's name);
    // `runtimeDir` empty means the default.
    static std::filesystem::path LockPath(const std::filesystem::path& appDir,
                                          const std::string& runtimeDir = {});

  private:
    std::intptr_t held_ = -1;  // the locked descriptor, or the mutex handle
    // Windows: a second mutex named after the folder alone, which the
    // installer can find ("Local\h8monitor-running-" and the folder in lower
    // case with "/" for "\").
    [[maybe_unused]] std::intptr_t runningMark_ = -1;
};

}  // namespace h8::session
