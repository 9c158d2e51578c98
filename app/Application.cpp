#include "app/Application.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSysInfo>
#include <QTimer>
#include <cstdio>

#include "app/Publishing.h"
#include "dialogs/CommSettingsFlow.h"
#include "dialogs/PortList.h"
#include "platform/AppFolder.h"
#include "platform/DiagnosticLog.h"
#include "platform/MsClock.h"
#include "platform/OperatorPrompt.h"
#include "platform/ProcessExit.h"
#include "protocol/CsvRecord.h"
#include "protocol/DataLog.h"
#include "protocol/MonitorCycle.h"
#include "protocol/MonitorView.h"
#include "protocol/SetCommand.h"
#include "serial/ComPortMap.h"
#include "serial/CommLink.h"
#include "serial/Messages.h"
#include "serial/PlatformSerialDevice.h"
#include "serial/PortOpener.h"
#include "serial/Transmitter.h"
#include "serial/WatchedReceiver.h"
#include "settings/IniFile.h"
#include "settings/Keys.h"
#include "settings/NumberText.h"

namespace h8::app {
namespace {

namespace keys = settings::keys;
using platform::Buttons;
using platform::Icon;

const QString kAlreadyRunning = QStringLiteral("すでに起動されています。");

// Where data-log lines go that ddd.dat refuses on the way out: beside it, or
// in the user's data folder when the application folder takes no file.
std::vector<std::filesystem::path> RescueFolders(const std::filesystem::path& appDir) {
    std::vector<std::filesystem::path> folders{appDir};
    if (const auto data = platform::UserDataFolder(); !data.empty()) {
        const auto user = data / "h8monitor";
        if (!platform::SameFolder(user, appDir)) folders.push_back(user);
    }
    return folders;
}

// Text of whole lines, each starting "h8monitor: ", one diagnostic each.
void DiagnoseLines(const std::string& text) {
    constexpr std::string_view kPrefix = "h8monitor: ";
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (line.substr(0, kPrefix.size()) == kPrefix) line.remove_prefix(kPrefix.size());
        if (!line.empty()) platform::Diagnose(std::string(line));
        start = end + 1;
    }
}

}  // namespace

// The monitoring cycle's view of the window.
class Application::View final : public protocol::MonitorView {
  public:
    explicit View(MainWindow& window) : window_(window) {}
    void ShowFrameText(const QString& text) override { window_.ShowFrameText(text); }
    void PlotPoint(std::int32_t value1, std::int32_t value2) override {
        window_.PlotPoint(value1, value2);
    }

  private:
    MainWindow& window_;
};

// The link as the reconnect sees it: the same port with the settings the
// program holds, opened without a prompt.
class Application::LinkReopen final : public ReopenTarget {
  public:
    explicit LinkReopen(Application& app) : app_(app) {}
    bool ReopenQuietly() override {
        if (app_.link_->Open(app_.commSettings_) != serial::OpenResult::Opened) return false;
        // As every open of the device: its handle goes on record.
        app_.ini_->PutIniString(keys::kCom, keys::kHCommDev,
                                settings::NumberText(app_.link_->hCommDev()));
        return true;
    }
    void ReleaseLostPort() override { app_.link_->Close(serial::FailedClose::CountClosed); }
    bool PortOpen() const override { return app_.link_->PortOpen(); }
    std::string PortDescription() const override { return app_.PortDescription(); }
    bool Reopenable() const override {
        const std::string port = serial::ComPortName(app_.commSettings_.comPort);
        return !serial::NumberedPseudoTerminal(serial::PlatformDeviceName(*app_.ini_, port));
    }

  private:
    Application& app_;
};

Application::Application(std::filesystem::path appDir, platform::OperatorPrompt& prompt,
                         platform::ProcessExit& exit, platform::MsClock& clock,
                         ReceiverFactory makeReceiver)
    : appDir_(std::move(appDir)),
      prompt_(prompt),
      exit_(exit),
      clock_(clock),
      makeReceiver_(std::move(makeReceiver)),
      window_(std::make_unique<MainWindow>(*this)) {}

Application::~Application() = default;

void Application::Start() {
    // One instance per user and application folder.
    if (!instanceLock_.TryAcquire(appDir_)) {
        prompt_.Ask(kAlreadyRunning, Buttons::Ok, Icon::None);
        exit_.EndNow(platform::ExitStatus::AlreadyRunning);
    }

    // Files named without a folder (the data log) land in the application folder.
    std::error_code ec;
    std::filesystem::current_path(appDir_, ec);

    // Every setting is read from and written to Mon0.ini in the application folder.
    ini_ = std::make_unique<settings::IniFile>(appDir_ / keys::kFileName);

    // The line settings from [COM], the port opened with them; the program
    // ends here when the operator gives up on opening it.
    comPorts_ = std::make_unique<serial::ComPortMap>(*ini_, dialogs::SystemSerialPorts);
    ports_ = serial::MakePlatformSerialDevice(*comPorts_);
    serial::ReceiverEvents received;
    received.frame = [this](std::span<const std::uint8_t> frame) {
        if (monitor_) monitor_->OnFrame(frame);
    };
    received.portLost = [this](const std::string& reason) { OnPortLost(reason); };
    auto receiver = makeReceiver_ ? makeReceiver_(*ports_, clock_, std::move(received))
                                  : std::make_unique<serial::WatchedReceiver>(*ports_, clock_,
                                                                              std::move(received));
    link_ = std::make_unique<serial::CommLink>(*ports_, std::move(receiver));
    opener_ = std::make_unique<serial::PortOpener>(*link_, *ini_, prompt_, exit_);
    transmitter_ = std::make_unique<serial::Transmitter>(*link_, *opener_, prompt_, exit_);
    commSettings_ = serial::LoadCommSettings(*ini_);
    settingsFlow_ = std::make_unique<dialogs::CommSettingsFlow>(
        commSettings_, *link_, *opener_, *transmitter_, prompt_, *comPorts_, window_.get());
    if (!settingsFlow_->OpenCommPort()) {
        prompt_.Ask(QString::fromUtf8(serial::messages::kOpenFailed), Buttons::Ok,
                    Icon::Exclamation);
        exit_.EndNow(platform::ExitStatus::PortNotOpened);
    }

    // The window position from [FORM], applied as read.
    const auto left =
        static_cast<float>(ini_->GetIniInt(keys::kForm, keys::kPidLeft, keys::kPositionDefault));
    const auto top =
        static_cast<float>(ini_->GetIniInt(keys::kForm, keys::kPidTop, keys::kPositionDefault));
    window_->MoveToTwips(left, top);
    loadedLeft_ = left;
    loadedTop_ = top;

    // The four parameter texts from [SET], "???" where none is stored, in
    // the encoding the file was read in (not the system's code page).
    for (int i = 0; i < 4; ++i) {
        window_->ParamBox(i)->setText(
            QString::fromUtf8(ini_->GetIniText(keys::kSet, keys::kSetKeys[i])));
    }

    view_ = std::make_unique<View>(*window_);
    dataLog_ = std::make_unique<protocol::DataLog>(appDir_ / "ddd.dat", prompt_);
    monitor_ = std::make_unique<protocol::MonitorCycle>(*dataLog_, *view_);
    setCommand_ = std::make_unique<protocol::SetCommand>(*transmitter_, *ini_, prompt_);
    if (ini_->GetIniInt(keys::kLog, keys::kCsv, keys::kCsvDefault) != 0) {
        recordClock_ = std::make_unique<protocol::SystemRecordClock>();
        csvRecord_ = std::make_unique<protocol::CsvRecord>(
            appDir_ / protocol::kCsvFileName, *recordClock_,
            [](const std::string& line) { platform::Diagnose(line); });
        recordSinks_.Add(*csvRecord_);
        csvRecord_->OnRunStart(PortDescription());
    }
    // MQTT, when [MQTT] names a Host; a refusal is told on stderr and the
    // monitor runs on without it.
    // The folder's name as UTF-8: on Windows string() would turn it into the
    // ANSI code page, which need not hold it.
    const std::u8string folderName = appDir_.filename().u8string();
    publishing_ = StartPublishing(*ini_, QSysInfo::machineHostName().toStdString(),
                                  std::string(folderName.begin(), folderName.end()),
                                  [](const std::string& line) { platform::Diagnose(line); });
    if (publishing_) recordSinks_.Add(publishing_->Sink());
    monitor_->SetRecordSink(&recordSinks_);
    setCommand_->SetRecordSink(&recordSinks_);
    // A port that goes away by itself is looked for again in the background.
    reopenTarget_ = std::make_unique<LinkReopen>(*this);
    reconnect_ = std::make_unique<PortReconnect>(
        *reopenTarget_, recordSinks_, [](const std::string& line) { platform::Diagnose(line); });

    // The chart's grid and axis labels, the window events that wait, the
    // traces prefilled; then reception starts.
    window_->DrawChartFrame();
    QCoreApplication::processEvents();
    window_->Traces().PrefillTraces();
    // From here on frames are received, shown, plotted and logged.
    link_->SetReceivePaused(false);
}

std::string Application::PortDescription() const {
    const std::string port = serial::ComPortName(commSettings_.comPort);
    return port + " " + serial::PlatformDeviceName(*ini_, port);
}

void Application::OnPortLost(const std::string& reason) {
    const std::int32_t handle = link_->hCommDev();
    // Taken up from the event loop: the watch that tells is still at work,
    // and closing the port now would delete it under its own feet.
    QTimer::singleShot(0, window_.get(), [this, handle, reason] {
        // A port that was closed or replaced meanwhile is not this loss's.
        if (reconnect_ && link_->PortOpen() && link_->hCommDev() == handle) {
            reconnect_->OnPortLost(reason);
        }
    });
}

void Application::SaveWindowPosition() {
    const float left = positionReported_ ? window_->LeftTwips() : loadedLeft_;
    const float top = positionReported_ ? window_->TopTwips() : loadedTop_;
    ini_->PutIniString(keys::kForm, keys::kPidLeft, settings::NumberText(left));
    ini_->PutIniString(keys::kForm, keys::kPidTop, settings::NumberText(top));
}

void Application::OnCloseRequest() {
    if (ini_ && opener_) {
        SaveWindowPosition();
        opener_->SaveCommSettings(commSettings_);
    }
    // Nothing is held open between events: the port was closed above and
    // the data log and the settings file are closed after every access.
    // Only lines that waited for their file are still to go out.
    WriteHeldLines();
    // What still waits for the broker gets half a second, then "offline".
    if (publishing_) publishing_->Stop(500);
    exit_.EndNow(platform::ExitStatus::Normal);
}

void Application::OnEndClicked() {
    SaveWindowPosition();
    opener_->SaveCommSettings(commSettings_);
    // Closing raises the close request, which saves once more and ends.
    window_->close();
    WriteHeldLines();
    exit_.EndNow(platform::ExitStatus::Normal);
}

void Application::WriteHeldLines() {
    if (dataLog_) {
        const auto outcome = dataLog_->WriteHeldLines(RescueFolders(appDir_));
        const std::string text = protocol::DescribeHeldLines(outcome, dataLog_->Path());
        DiagnoseLines(text);
    }
    if (csvRecord_) {
        const auto outcome = csvRecord_->WriteHeldLines(RescueFolders(appDir_));
        const std::string text = protocol::DescribeHeldLines(outcome, csvRecord_->File().Path());
        DiagnoseLines(text);
    }
}

void Application::OnSetClicked() {
    std::array<QString, protocol::kParamBoxCount> texts;
    for (int i = 0; i < protocol::kParamBoxCount; ++i) texts[i] = window_->ParamBox(i)->text();
    if (const auto failed = setCommand_->Execute(texts)) {
        window_->ParamBox(*failed)->setFocus();
    }
}

void Application::OnClsClicked() {
    window_->Traces().Clear();
}

void Application::OnCommSettingsMenu() {
    // Nothing is reopened behind the dialog, nor a port its 設定 closed.
    if (reconnect_) reconnect_->OnDialogShown();
    const dialogs::CommSettingsResult result = settingsFlow_->MenuCommSettings();
    if (reconnect_) reconnect_->OnDialogClosed(!result.cancelled);
}

}  // namespace h8::app
