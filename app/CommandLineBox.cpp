#include "app/CommandLineBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/QtOperatorPrompt.h"
#include "look/Fonts.h"

namespace h8::app {

void ShowCommandLineBox(const QString& text) {
    QDialog box;
    box.setWindowTitle(kAppTitle);
    auto* view = new QPlainTextEdit(&box);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QString::fromUtf8(look::kGothic));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    view->setFont(font);
    const QString shown = text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text;
    view->setPlainText(shown);

    const QFontMetrics metrics(font);
    const QStringList lines = shown.split(QLatin1Char('\n'));
    int columns = 0;
    for (const QString& line : lines) columns = std::max(columns, metrics.horizontalAdvance(line));
    const int frame = 2 * view->frameWidth() + 2 * static_cast<int>(view->document()->documentMargin());
    const int scroll = view->verticalScrollBar()->sizeHint().width();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int width = std::min(columns + frame + scroll + 4, screen.width() - 40);
    const int height = std::min(static_cast<int>(lines.size()) * metrics.lineSpacing() + frame + 4,
                                screen.height() * 3 / 4);
    view->setMinimumSize(width, height);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(view);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    box.exec();
}

}  // namespace h8::app
