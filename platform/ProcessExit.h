#pragma once

namespace h8::platform {

// The exit status of each way the program ends (--help lists them).  Every
// normal way out is 0; each failure that ends the program has its own.
enum class ExitStatus : int {
    Normal = 0,
    BadArguments = 2,        // an unknown option or an argument; the usage was shown
    AlreadyRunning = 3,      // another instance holds the application folder
    PortNotOpened = 4,       // the port did not open at start-up
    PortNotInitialised = 5,  // the port opened but could not be set up
    TransmitAbandoned = 6,   // a failed transmission answered with Abort
    NoUserFolder = 7,        // an installed copy found no home folder for its files
};

// Ends the process at once with `status`: no further window event runs and
// nothing more is saved.  Open files are closed by the operating system.
// The program's ending never returns; a test's does, so every caller
// returns at once after calling it and does nothing more.
class ProcessExit {
  public:
    virtual ~ProcessExit() = default;
    virtual void EndNow(ExitStatus status) = 0;
};

// The production ending: flushes stdio and calls _exit.
class ImmediateExit final : public ProcessExit {
  public:
    [[noreturn]] void EndNow(ExitStatus status) override;
};

}  // namespace h8::platform
