#include "app/TerminationSignals.h"

#include <windows.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

namespace h8::app {
namespace {

// The end of the user's session reaches a program as window messages
// (WM_QUERYENDSESSION, then WM_ENDSESSION) and, for a program started from a
// console, as console control events on a thread of their own.  Both become
// the window's close request on the UI thread; the close request ends the
// process itself, so the session never waits on us for long.
QObject* g_receiver = nullptr;
std::function<void()>* g_onEnd = nullptr;

void RunCloseRequest() {
    if (g_onEnd != nullptr && *g_onEnd) (*g_onEnd)();
}

class SessionEndFilter final : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        if (eventType != "windows_generic_MSG") return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_QUERYENDSESSION) {
            // The close request never refuses.
            if (result != nullptr) *result = TRUE;
            return true;
        }
        if (msg->message == WM_ENDSESSION && msg->wParam != FALSE) {
            // The session ends once this message returns: save now.
            RunCloseRequest();
            if (result != nullptr) *result = 0;
            return true;
        }
        return false;
    }
};

BOOL WINAPI OnConsoleEvent(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            if (g_receiver != nullptr && g_onEnd != nullptr) {
                // Runs on the UI thread; the process ends there, so this
                // thread's wait only returns if the close was refused.
                QMetaObject::invokeMethod(g_receiver, &RunCloseRequest,
                                          Qt::BlockingQueuedConnection);
            }
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
    static SessionEndFilter filter;
    static bool installed = false;
    if (!installed) {
        QCoreApplication::instance()->installNativeEventFilter(&filter);
        installed = true;
    }
    g_receiver = this;
    g_onEnd = &onSignal_;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

TerminationSignals::~TerminationSignals() {
    ::SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_receiver = nullptr;
    g_onEnd = nullptr;
}

}  // namespace h8::app
