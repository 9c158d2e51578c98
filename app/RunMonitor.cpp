#include "app/RunMonitor.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/ConsoleText.h"
#include "app/DisplayPlatform.h"
#include "app/QtOperatorPrompt.h"
#include "app/TerminationSignals.h"
#include "look/Fonts.h"
#include "platform/AppFolder.h"
#include "platform/DiagnosticLog.h"
#include "platform/Diagnostics.h"
#include "platform/ExecutableFolder.h"
#include "platform/ProcessExit.h"

#ifndef H8_FIRST_START_INI
#define H8_FIRST_START_INI ""
#endif
#ifndef H8_FIRST_START_TEXT
#define H8_FIRST_START_TEXT ""
#endif

namespace h8::app {
namespace {

// An installed copy keeps its files below the user's home, never in the
// install folder: without a home there is nowhere to keep them.
constexpr const char* kNoUserFolder =
    "no home folder for the files (HOME is unset, empty or relative, XDG_DATA_HOME "
    "too, and the password database names no home for this user)";

}  // namespace

int RunMonitor(int argc, char** argv, platform::MsClock& clock,
               serial::ReceiverMaker makeReceiver) {
    // Every line on stderr, the toolkit's own included, says whose it is.
    qSetMessagePattern(QStringLiteral("h8monitor: %{if-category}%{category}: %{endif}%{message}"));
    const std::vector<std::string> args(argv, argv + argc);
    std::string wrong;
    const CommandLineAction action = ParseCommandLine(args, &wrong);
    if (action == CommandLineAction::Error) {
        ShowCommandLineError(UsageErrorText(wrong), argc, argv);
        return static_cast<int>(platform::ExitStatus::BadArguments);
    }
    const std::filesystem::path folder = platform::ApplicationFolderInUse();
    if (action != CommandLineAction::Run) {
        std::string text;
        {
            // Answered without a display (a box, where one is needed, makes
            // its own application).
            QCoreApplication core(argc, argv);
            text = action == CommandLineAction::Help
                       ? HelpText(folder.empty() ? std::string("none: ") + kNoUserFolder
                                                 : folder.string())
                       : VersionText();
        }
        return ShowCommandLineText(text, argc, argv) ? 0 : 1;
    }
    if (folder.empty()) {
        // Before any file is touched, and without a display.
        platform::Diagnose(std::string("cannot start: ") + kNoUserFolder);
        return static_cast<int>(platform::ExitStatus::NoUserFolder);
    }

    if (const auto platform = PreferredPlatform(
            [](const char* name) { return qEnvironmentVariable(name).toStdString(); }, args)) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*platform));
    }
    // What reaches an X server per frame is a few columns of the chart and
    // the text box: sent on the socket, that costs less than a shared-memory
    // image, which the toolkit waits on the server for before reusing it (a
    // round trip and a wake-up of its event thread every frame).  The
    // picture is the same; a user's own setting stands.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication qapp(argc, argv);
    look::InstallFontSubstitutions();

    if (folder != platform::ExecutableFolder()) {
        // The user's folder for the program, made on the first start.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        // With the package's Mon0.ini, so that 設定 can be sent at once.
        platform::SeedSettingsFile(folder / "Mon0.ini", H8_FIRST_START_INI);
    } else {
        // A copy that keeps its files beside itself writes them itself (on
        // Windows; the text is empty elsewhere).
        platform::SeedSettingsText(folder / "Mon0.ini", H8_FIRST_START_TEXT);
    }

    // Every diagnostic line also goes to a file beside Mon0.ini, where a
    // user without a console finds it.
    platform::SetDiagnosticLog(folder / platform::DiagnosticLog::kFileName);

    QtOperatorPrompt prompt;
    platform::ImmediateExit exit;
    Application app(folder, prompt, exit, clock, std::move(makeReceiver));
    app.Session().SetWindowPositionReported(
        PlatformReportsWindowPosition(QGuiApplication::platformName().toStdString()));
    // A signal is a close request from the first prompt of start-up on.
    TerminationSignals signals([&app] { app.CloseFromOutside(); });
    // A start-up that ended the program leaves nothing to show.
    if (const auto ended = app.Start()) return static_cast<int>(*ended);

    prompt.SetParent(&app.Window());
    app.Window().show();
    return qapp.exec();
}

}  // namespace h8::app
