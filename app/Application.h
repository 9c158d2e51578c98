#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "app/InstanceLock.h"
#include "app/MainWindow.h"
#include "app/PortReconnect.h"
#include "dialogs/CommSettingsFlow.h"
#include "protocol/RecordSink.h"
#include "serial/CommSettings.h"
#include "serial/FrameReceiver.h"

namespace h8::platform {
class OperatorPrompt;
class ProcessExit;
class MsClock;
}  // namespace h8::platform
namespace h8::settings {
class IniFile;
}
namespace h8::serial {
class CommLink;
class PortOpener;
class Transmitter;
class ComPortMap;
class SerialDevice;
}  // namespace h8::serial
namespace h8::protocol {
class CsvRecord;
class DataLog;
class MonitorCycle;
class RecordClock;
class SetCommand;
}  // namespace h8::protocol

namespace h8::app {

class Publishing;

// The program: start-up, the event handlers of the main window and every way
// out.  Owns the window and the serial link for the life of the process.
class Application final : public MainWindowEvents {
  public:
    // Makes the receiver that turns the port's bytes into frames; without
    // one, the event-driven serial::WatchedReceiver.
    using ReceiverFactory = std::function<std::unique_ptr<serial::FrameReceiver>(
        serial::SerialDevice&, platform::MsClock&, serial::ReceiverEvents)>;

    // `appDir` is the folder of the executable (a temporary folder in tests).
    Application(std::filesystem::path appDir, platform::OperatorPrompt& prompt,
                platform::ProcessExit& exit, platform::MsClock& clock,
                ReceiverFactory makeReceiver = {});
    ~Application() override;

    // The start-up sequence, run before the window is first shown.  Ends the
    // process itself when another instance runs or the port does not open.
    void Start();

    // On a platform that cannot report where the window is (Wayland), the
    // way out stores the position as it was loaded instead.
    void SetWindowPositionReported(bool reported) { positionReported_ = reported; }

    MainWindow& Window() { return *window_; }
    const serial::CommLink& Link() const { return *link_; }
    const serial::CommSettings& CommSettings() const { return commSettings_; }
    const serial::Transmitter& Transmitter() const { return *transmitter_; }
    settings::IniFile& Ini() { return *ini_; }
    // Null until start-up has opened the port.
    const PortReconnect* Reconnect() const { return reconnect_.get(); }

    void OnCloseRequest() override;
    void OnEndClicked() override;
    void OnSetClicked() override;
    void OnClsClicked() override;
    void OnCommSettingsMenu() override;

  private:
    class View;
    class LinkReopen;
    // The port as the record and stderr name it ("com1 /dev/ttyUSB0").
    std::string PortDescription() const;
    // The receiver saw the open port go away.
    void OnPortLost(const std::string& reason);
    void SaveWindowPosition();
    // The last attempt for the lines held while their file refused them
    // (ddd.dat, ddd.csv); stderr says where those of ddd.dat went.
    void WriteHeldLines();

    std::filesystem::path appDir_;
    platform::OperatorPrompt& prompt_;
    platform::ProcessExit& exit_;
    platform::MsClock& clock_;
    ReceiverFactory makeReceiver_;
    InstanceLock instanceLock_;
    bool positionReported_ = true;
    float loadedLeft_ = 0;
    float loadedTop_ = 0;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<settings::IniFile> ini_;
    std::unique_ptr<serial::ComPortMap> comPorts_;
    std::unique_ptr<serial::SerialDevice> ports_;
    std::unique_ptr<serial::CommLink> link_;
    std::unique_ptr<serial::PortOpener> opener_;
    std::unique_ptr<serial::Transmitter> transmitter_;
    serial::CommSettings commSettings_{};
    std::unique_ptr<dialogs::CommSettingsFlow> settingsFlow_;
    std::unique_ptr<View> view_;
    std::unique_ptr<protocol::DataLog> dataLog_;
    std::unique_ptr<protocol::RecordClock> recordClock_;
    std::unique_ptr<protocol::CsvRecord> csvRecord_;
    // Everything that records frames and 設定 beside ddd.dat.
    protocol::RecordSinks recordSinks_;
    std::unique_ptr<Publishing> publishing_;
    std::unique_ptr<protocol::MonitorCycle> monitor_;
    std::unique_ptr<protocol::SetCommand> setCommand_;
    std::unique_ptr<LinkReopen> reopenTarget_;
    std::unique_ptr<PortReconnect> reconnect_;
};

}  // namespace h8::app
