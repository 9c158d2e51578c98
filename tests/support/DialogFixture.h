#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogs/CommSettingsDialog.h"
#include "serial/ComPorts.h"
#include "serial/CommLink.h"
#include "serial/FrameReceiver.h"
#include "serial/SerialDevice.h"
#include "session/CommSettingsFlow.h"
#include "session/PortOpener.h"
#include "session/Transmitter.h"
#include "settings/IniFile.h"
#include "support/FakeSerialDevice.h"
#include "support/Fakes.h"
#include "support/Pty.h"

namespace h8::dialogs::test {

using session::CommSettingsFlow;

// Runs acts, one per modal showing of the dialog, inside its exec().  An
// act must close the dialog; one that does not fails and is closed.
class ShowingActs {
  public:
    explicit ShowingActs(std::vector<std::function<void(CommSettingsDialog&)>> acts)
        : acts_(acts.begin(), acts.end()) {
        actTimer_.setSingleShot(true);
        QObject::connect(&actTimer_, &QTimer::timeout, [this] { RunNextAct(); });
        actTimer_.start(0);
        // Guards against a showing nobody answers; never reached when all goes well.
        guard_.setSingleShot(true);
        QObject::connect(&guard_, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a dialog stayed open";
                w->close();
            }
        });
        guard_.start(20000);
    }

    // Acts that found no showing to run on.
    int Left() const { return static_cast<int>(acts_.size()); }

  private:
    void RunNextAct() {
        if (acts_.empty()) return;
        auto* dialog = qobject_cast<CommSettingsDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            // Between two showings: try again in the next event loop.
            actTimer_.start(1);
            return;
        }
        const auto act = acts_.front();
        acts_.pop_front();
        act(*dialog);
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the act left the dialog open";
            dialog->reject();
        }
        if (!acts_.empty()) actTimer_.start(0);
    }

    std::deque<std::function<void(CommSettingsDialog&)>> acts_;
    QTimer actTimer_;
    QTimer guard_;
};

// A receiver that only logs when receiving stops and starts again.
class PauseLog final : public serial::FrameReceiver {
  public:
    explicit PauseLog(std::vector<std::string>& log) : log_(log) {}
    void Attach(std::int32_t) override {}
    void Detach() override {}
    void SetPaused(bool paused) override {
        if (paused != paused_) log_.push_back(paused ? "stop" : "start");
        paused_ = paused;
    }

  private:
    std::vector<std::string>& log_;
    bool paused_ = true;
};

// A serial link over fake ports, with the program's settings value, its
// opener and transmitter, and a settings file in a fresh folder.  Receiving
// runs, as after start-up; `log` tells when it stops and starts.
class DialogFixture : public ::testing::Test {
  protected:
    DialogFixture() {
        ports.present = {"com1", "com2"};
        ports.nextHandle = 5;
    }

    void SetUp() override {
        settings = serial::LoadCommSettings(ini);
        link.SetReceivePaused(false);
        log.clear();
    }

    CommSettingsFlow Flow(QWidget* parent = nullptr) {
        return CommSettingsFlow(settings, link, opener, transmitter, prompt, comPorts, parent);
    }

    // One showing's choices over the program's settings, closing the port as
    // the program does.
    CommSettingsChoices Choices() {
        return CommSettingsChoices(
            settings, link.PortOpen(), [this] { opener.CloseForNewSettings(); },
            session::PortNotChangedNotice(prompt));
    }

    // The operator answered a failed write with Ignore.
    void Inhibit() {
        ports.writeFailures = std::numeric_limits<int>::max();
        prompt.answers.push_front(platform::Answer::Ignore);
        const std::uint8_t block[1] = {0};
        transmitter.SendBytes(block);
        ports.writeFailures = 0;
        ASSERT_TRUE(transmitter.TxInhibit());
        prompt.shown.clear();
    }

    std::vector<QString> PromptTexts() const {
        std::vector<QString> texts;
        for (const auto& p : prompt.shown) texts.push_back(p.text);
        return texts;
    }

    void WhenShown(std::vector<std::function<void(CommSettingsDialog&)>> acts) {
        acts_ = std::make_unique<ShowingActs>(std::move(acts));
    }
    int ShowingsLeft() const { return acts_ ? acts_->Left() : 0; }

    h8::test::TempDir dir;
    settings::IniFile ini{dir.File("Mon0.ini")};
    serial::ComPortMap comPorts{ini, {}};  // no port present
    h8::test::FakeSerialDevice ports;
    h8::test::FakePrompt prompt;
    h8::test::FakeClock clock;
    std::vector<std::string> log;
    serial::CommSettings settings{};
    serial::CommLink link{ports, std::make_unique<PauseLog>(log)};
    session::PortOpener opener{link, ini, prompt};
    session::Transmitter transmitter{link, opener, prompt};

  private:
    std::unique_ptr<ShowingActs> acts_;
};

}  // namespace h8::dialogs::test
