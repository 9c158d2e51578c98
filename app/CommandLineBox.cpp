#include "app/CommandLineBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/QtOperatorPrompt.h"
#include "look/Fonts.h"

namespace h8::app {

void ShowCommandLineBox(const QString& text) {
    QDialog box;
    box.setWindowTitle(kAppTitle);
    // The program's own faces: the platform's default need not have the
    // glyphs (under Wine without the Windows fonts it is a math face).
    box.setFont(QFont(QString::fromUtf8(look::kPGothic)));
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont fixed(QString::fromUtf8(look::kGothic));
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    label->setFont(fixed);
    label->setText(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text);
    label->setContentsMargins(8, 8, 8, 8);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Base);

    auto* area = new QScrollArea;
    area->setWidget(label);
    area->setWidgetResizable(true);
    // The whole text where the screen has room for it, else it scrolls; never
    // taller than wide, so that the box reads as a page of columns, not a strip.
    const QSize text_size = label->sizeHint();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int frame = 2 * area->frameWidth();
    const int scroll = area->verticalScrollBar()->sizeHint().width();
    const int width = std::min(text_size.width() + frame + scroll, screen.width() - 40);
    area->setMinimumSize(
        width, std::min({text_size.height() + frame, screen.height() * 3 / 4, width - 80}));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(area);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

}  // namespace h8::app
