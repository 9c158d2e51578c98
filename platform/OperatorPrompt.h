#pragma once

#include <QString>

namespace h8::platform {

// The button sets and icons the program's message boxes use.
enum class Buttons { Ok, YesNo, AbortRetryIgnore };
enum class Icon { None, Exclamation };
enum class Answer { Ok, Yes, No, Abort, Retry, Ignore };

// Every message the operator sees goes through here.  The caption is always
// the application's title.
class OperatorPrompt {
  public:
    virtual ~OperatorPrompt() = default;

    // A modal message box; returns the button the operator chose.
    virtual Answer Ask(const QString& text, Buttons buttons, Icon icon) = 0;

    // A non-modal notice with the exclamation (warning) icon: the caller goes
    // on at once and never learns when it is dismissed.
    virtual void Notify(const QString& text) = 0;
};

}  // namespace h8::platform
