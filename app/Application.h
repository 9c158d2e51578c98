#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "app/MainWindow.h"
#include "platform/ProcessExit.h"
#include "serial/FrameReceiver.h"
#include "session/MonitorSession.h"

namespace h8::platform {
class OperatorPrompt;
class MsClock;
}  // namespace h8::platform

namespace h8::app {

// The program put together: the session that decides and the window it
// works through, for the life of the process.
class Application final {
  public:
    // `appDir` is the folder of the executable (a temporary folder in tests).
    // `makeReceiver` turns the port's bytes into frames; without one, the
    // event-driven serial::WatchedReceiver on `clock`.
    Application(std::filesystem::path appDir, platform::OperatorPrompt& prompt,
                platform::ProcessExit& exit, platform::MsClock& clock,
                serial::ReceiverMaker makeReceiver = {});

    // The start-up sequence, run before the window is first shown.  Ends the
    // process itself when another instance runs or the port does not open;
    // should the ending return, the status it ended with (the window is then
    // not to be shown).  nullopt: the program goes on.
    [[nodiscard]] std::optional<platform::ExitStatus> Start() { return session_.Start(*window_); }

    // On a platform that cannot report where the window is (Wayland), the
    // way out stores the position as it was loaded instead.
    void SetWindowPositionReported(bool reported) { session_.SetWindowPositionReported(reported); }

    // The way out asked for from outside (a signal, the end of the session):
    // as the close box, with nobody there to answer a box.  Before the
    // window is shown (start-up asks) straight to the session: a window
    // never shown raises no close request of its own.
    void CloseFromOutside() {
        session_.SetEndingUnattended();
        if (window_->isVisible()) {
            window_->close();
        } else {
            session_.OnCloseRequest();
        }
    }

    MainWindow& Window() { return *window_; }
    session::MonitorSession& Session() { return session_; }
    const serial::CommLink& Link() const { return session_.Link(); }
    const serial::CommSettings& CommSettings() const { return session_.CommSettings(); }
    const session::Transmitter& Transmitter() const { return session_.Transmitter(); }
    settings::IniFile& Ini() { return session_.Ini(); }
    // Null until start-up has opened the port.
    const session::PortReconnect* Reconnect() const { return session_.Reconnect(); }

  private:
    session::MonitorSession session_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace h8::app
