#pragma once

namespace h8::platform {

// Ends the process at once: no further window event runs and nothing more
// is saved.  Open files are closed by the operating system.
class ProcessExit {
  public:
    virtual ~ProcessExit() = default;
    [[noreturn]] virtual void EndNow() = 0;
};

// The production ending: flushes stdio and calls _exit.
class ImmediateExit final : public ProcessExit {
  public:
    [[noreturn]] void EndNow() override;
};

}  // namespace h8::platform
