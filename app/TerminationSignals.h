#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace h8::app {

// SIGTERM, SIGHUP and SIGINT, by which a desktop session ends a program, are
// turned into a call on the UI thread (the window's close request) through a
// self-pipe, so the way out saves as a click on the close box does.
class TerminationSignals final : public QObject {
  public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

  private:
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace h8::app
