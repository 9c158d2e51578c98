#pragma once

#include <QString>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <vector>

#include "platform/MsClock.h"
#include "platform/OperatorPrompt.h"
#include "platform/ProcessExit.h"

namespace h8::test {

// Records every end of the process asked for and returns, so the test goes
// on to look at what was done before it and what was not done after it.
class FakeExit final : public platform::ProcessExit {
  public:
    void EndNow(platform::ExitStatus status) override { statuses.push_back(status); }
    std::vector<platform::ExitStatus> statuses;  // of every call, in order
};

// Answers prompts from a script and records every one shown.
class FakePrompt final : public platform::OperatorPrompt {
  public:
    struct Shown {
        QString text;
        platform::Buttons buttons;
        platform::Icon icon;
        bool modal;
    };

    platform::Answer Ask(const QString& text, platform::Buttons buttons,
                         platform::Icon icon) override {
        shown.push_back({text, buttons, icon, true});
        if (answers.empty()) {
            if (buttons == platform::Buttons::Ok) return platform::Answer::Ok;
            throw std::logic_error("unscripted prompt: " + text.toStdString());
        }
        const auto a = answers.front();
        answers.pop_front();
        return a;
    }
    void Notify(const QString& text) override {
        shown.push_back({text, platform::Buttons::Ok, platform::Icon::Exclamation, false});
    }

    std::deque<platform::Answer> answers;  // consumed in order
    std::vector<Shown> shown;
};

// A tick counter under the test's control.
class FakeClock final : public platform::MsClock {
  public:
    explicit FakeClock(std::int32_t start = 0) : now(start) {}
    std::int32_t TickCount() override {
        ++reads;
        const std::int32_t t = now;
        now = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) + step);
        return t;
    }
    std::int32_t now;
    std::uint32_t step = 0;  // added after every reading
    long long reads = 0;
};

}  // namespace h8::test
