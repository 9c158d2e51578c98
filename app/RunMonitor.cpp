#include "app/RunMonitor.h"

#include <QApplication>

#include "app/Application.h"
#include "app/QtOperatorPrompt.h"
#include "app/TerminationSignals.h"
#include "platform/Fonts.h"
#include "platform/ProcessExit.h"

namespace h8::app {

int RunMonitor(int argc, char** argv, platform::MsClock& clock) {
    QApplication qapp(argc, argv);
    platform::InstallFontSubstitutions();

    QtOperatorPrompt prompt;
    platform::ImmediateExit exit;
    Application app(QCoreApplication::applicationDirPath().toStdString(), prompt, exit, clock);
    app.Start();

    TerminationSignals signals([&app] { app.Window().close(); });
    prompt.SetParent(&app.Window());
    app.Window().show();
    return qapp.exec();
}

}  // namespace h8::app
