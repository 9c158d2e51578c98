#include "app/RunMonitor.h"

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/DisplayPlatform.h"
#include "app/QtOperatorPrompt.h"
#include "app/TerminationSignals.h"
#include "look/Fonts.h"
#include "platform/ExecutableFolder.h"
#include "platform/ProcessExit.h"
#include "session/AppFolder.h"

#ifndef H8_INSTALLED_BINDIR
#define H8_INSTALLED_BINDIR ""
#endif

namespace h8::app {
namespace {

std::filesystem::path FolderInUse() {
    return session::ApplicationFolder(platform::ExecutableFolder(), H8_INSTALLED_BINDIR,
                                      session::UserDataFolder());
}

}  // namespace

int RunMonitor(int argc, char** argv, platform::MsClock& clock,
               serial::ReceiverMaker makeReceiver) {
    // Every line on stderr, the toolkit's own included, says whose it is.
    qSetMessagePattern(QStringLiteral("h8monitor: %{if-category}%{category}: %{endif}%{message}"));
    const std::vector<std::string> args(argv, argv + argc);
    if (const CommandLineAction action = ParseCommandLine(args); action != CommandLineAction::Run) {
        // Answered without a display.
        QCoreApplication core(argc, argv);
        const std::string text =
            action == CommandLineAction::Help ? HelpText(FolderInUse().string()) : VersionText();
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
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

    const std::filesystem::path folder = FolderInUse();
    if (folder != platform::ExecutableFolder()) {
        // The user's folder for the program, made on the first start.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
    }

    QtOperatorPrompt prompt;
    platform::ImmediateExit exit;
    Application app(folder, prompt, exit, clock, std::move(makeReceiver));
    app.SetWindowPositionReported(
        PlatformReportsWindowPosition(QGuiApplication::platformName().toStdString()));
    app.Start();

    TerminationSignals signals([&app] { app.Window().close(); });
    prompt.SetParent(&app.Window());
    app.Window().show();
    return qapp.exec();
}

}  // namespace h8::app
