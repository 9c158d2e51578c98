#include <QApplication>

#include "app/Application.h"
#include "app/QtOperatorPrompt.h"
#include "app/TerminationSignals.h"
#include "platform/Fonts.h"
#include "platform/MsClock.h"
#include "platform/ProcessExit.h"

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    h8::platform::InstallFontSubstitutions();

    h8::app::QtOperatorPrompt prompt;
    h8::platform::ImmediateExit exit;
    h8::platform::SystemClock clock;
    h8::app::Application app(QCoreApplication::applicationDirPath().toStdString(), prompt, exit,
                             clock);
    app.Start();

    h8::app::TerminationSignals signals([&app] { app.Window().close(); });
    prompt.SetParent(&app.Window());
    app.Window().show();
    return qapp.exec();
}
