#include "dialogs/Rsset32.h"

#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>

#include "dialogs/Rsset32Layout.h"
#include "platform/Fonts.h"

namespace h8::dialogs {

namespace {

inline constexpr const char* kCaption = "RS232の設定";

void Place(QWidget* w, const ControlPlace& place) {
    w->setObjectName(QString::fromUtf8(place.name));
    w->setGeometry(TwipsToPixels(place.left), TwipsToPixels(place.top), TwipsToPixels(place.width),
                   TwipsToPixels(place.height));
}

}  // namespace

Rsset32::Rsset32(Rsset32Logic& logic, const std::function<QString()>& listPorts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      logic_(logic) {
    setObjectName(QStringLiteral("Rsset32"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    setFixedSize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));

    QFont font(QString::fromUtf8(platform::kPGothic));
    font.setPointSizeF(9.75);
    setFont(font);

    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, QColor(128, 255, 255));
    setPalette(windowPalette);
    setAutoFillBackground(true);

    for (const ControlPlace& place : kLabels) {
        auto* label = new QLabel(QString::fromUtf8(place.text), this);
        Place(label, place);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, Qt::white);
        label->setPalette(p);
        label->setAutoFillBackground(true);
    }

    cmdSet_ = new QPushButton(QString::fromUtf8(kCmdSet.text), this);
    Place(cmdSet_, kCmdSet);
    cmdSet_->setDefault(true);
    cancel_ = new QPushButton(QString::fromUtf8(kCancel.text), this);
    Place(cancel_, kCancel);

    for (int list = 0; list < kListCount; ++list) {
        auto* combo = new QComboBox(this);
        Place(combo, kLists[static_cast<std::size_t>(list)]);
        combo->setEditable(false);
        lists_[static_cast<std::size_t>(list)] = combo;
    }

    text1_ = new QPlainTextEdit(QString::fromUtf8(kText1.text), this);
    Place(text1_, kText1);
    text1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text1_->setTabChangesFocus(true);
    text1_->installEventFilter(this);

    QWidget* previous = cmdSet_;
    for (QWidget* next : {static_cast<QWidget*>(cancel_), static_cast<QWidget*>(lists_[0]),
                          static_cast<QWidget*>(lists_[1]), static_cast<QWidget*>(lists_[2]),
                          static_cast<QWidget*>(lists_[3]), static_cast<QWidget*>(lists_[4]),
                          static_cast<QWidget*>(lists_[5]), static_cast<QWidget*>(text1_)}) {
        setTabOrder(previous, next);
        previous = next;
    }
    cmdSet_->setFocus();

    connect(cmdSet_, &QPushButton::clicked, this, &Rsset32::OnSet);
    connect(cancel_, &QPushButton::clicked, this, &Rsset32::OnCancel);

    const Selections selections = logic_.Load();
    for (int list = 0; list < kListCount; ++list) {
        QComboBox* combo = lists_[static_cast<std::size_t>(list)];
        combo->addItems(ListEntries(list));
        combo->setCurrentIndex(selections[static_cast<std::size_t>(list)]);
    }
    // The box shows lines; the list's CR LF would otherwise show as two breaks.
    QString ports = listPorts ? listPorts() : QString();
    text1_->setPlainText(ports.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

Selections Rsset32::CurrentSelections() const {
    Selections out{};
    for (int list = 0; list < kListCount; ++list) {
        out[static_cast<std::size_t>(list)] =
            lists_[static_cast<std::size_t>(list)]->currentIndex();
    }
    return out;
}

void Rsset32::keyPressEvent(QKeyEvent* event) {
    // ｷｬﾝｾﾙ is not the cancel key: Esc does nothing here.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool Rsset32::eventFilter(QObject* watched, QEvent* event) {
    // With a default button, Enter in the text box presses it; Ctrl+Enter
    // starts a new line.
    if (watched == text1_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            cmdSet_->click();
            return true;
        }
        if (enter && mods == Qt::ControlModifier) {
            text1_->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Rsset32::OnSet() {
    if (logic_.Set(CurrentSelections())) accept();
}

void Rsset32::OnCancel() {
    logic_.Cancel();
    reject();
}

}  // namespace h8::dialogs
