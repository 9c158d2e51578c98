#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace h8::platform {

// While it lives, the installer and the uninstaller can see that `program`
// runs from `folder` and leave its files alone: on Windows a mutex named
// "Local\<program>-running-" and the folder in lower case with "/" for "\"
// (the name they make from the folder they install to); elsewhere nothing,
// a package manager replacing files of a running program as it does.
class RunningMark {
  public:
    RunningMark(const std::string& program, const std::filesystem::path& folder);
    ~RunningMark();
    RunningMark(const RunningMark&) = delete;
    RunningMark& operator=(const RunningMark&) = delete;

    // False where the mark could not be made (or there is none to make).
    bool Held() const { return handle_ != 0; }

  private:
    std::intptr_t handle_ = 0;
};

}  // namespace h8::platform
