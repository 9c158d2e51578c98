#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/OperatorPrompt.h"

namespace h8::app {

// The application's title, the caption of every message box.
inline const QString kAppTitle = QStringLiteral("H8\u3000Monitor");

// Message boxes as a Japanese Windows shows them: the application's title as
// caption, Japanese button labels, the warning icon for the exclamation.
class QtOperatorPrompt final : public platform::OperatorPrompt {
  public:
    // Boxes are centred over `parent` once it is set (it may be null).
    void SetParent(QWidget* parent) { parent_ = parent; }

    platform::Answer Ask(const QString& text, platform::Buttons buttons,
                         platform::Icon icon) override;
    void Notify(const QString& text) override;

  private:
    QPointer<QWidget> parent_;
};

}  // namespace h8::app
