/*
 * Builds the settings window from the layout tables and passes the operator's choices to the logic
 * object. The constructor creates the controls, connects the buttons and then fills the lists from
 * Load, so the window is complete before it is shown. 設定 sends the list indexes to the logic,
 * which decides whether the window may close; ｷｬﾝｾﾙ tells the logic first and then closes. Enter
 * and Esc are handled here because Qt's own treatment of them differs from what this dialog needs.
 */
#include "dialogs/Rsset32.h"

#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>

#include "dialogs/Rsset32Layout.h"
#include "platform/Fonts.h"
#include "platform/Look.h"
#include "platform/Twips.h"

namespace h8::dialogs {

namespace {

inline constexpr const char* kCaption = "RS232の設定";

void Place(QWidget* w, const ControlPlace& place) {
    w->setObjectName(QString::fromUtf8(place.name));
    using platform::PixelsFromTwips;
    w->setGeometry(PixelsFromTwips(place.left), PixelsFromTwips(place.top),
                   PixelsFromTwips(place.width), PixelsFromTwips(place.height));
}

}  // namespace

// `logic` is kept by reference and must outlive the dialog, while `listPorts` is called only
// during construction. CustomizeWindowHint drops the default title bar hints, so the ones wanted
// are named one by one.
Rsset32::Rsset32(Rsset32Logic& logic, const std::function<QString()>& listPorts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      logic_(logic) {
    setObjectName(QStringLiteral("Rsset32"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    setFixedSize(platform::PixelsFromTwips(kClientWidthTwips),
                 platform::PixelsFromTwips(kClientHeightTwips));

    QFont font(QString::fromUtf8(platform::kPGothic));
    font.setPointSizeF(9.75);
    setFont(font);

    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, platform::kFormBackground);
    setPalette(windowPalette);
    setAutoFillBackground(true);

    for (const ControlPlace& place : kLabels) {
        auto* label = new QLabel(QString::fromUtf8(place.text), this);
        Place(label, place);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, Qt::white);
        label->setPalette(p);
        // A label does not paint its Window colour by itself; without this the form's background
        // would show through.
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
    // The text box would consume Enter as a new line before the default button could see it, so
    // its keys are filtered first.
    text1_->installEventFilter(this);

    // setTabOrder links one pair at a time, so the chain has to be built from front to back.
    const std::array<QWidget*, 9> tabOrder = {cmdSet_,   cancel_,   lists_[0], lists_[1], lists_[2],
                                              lists_[3], lists_[4], lists_[5], text1_};
    for (std::size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    cmdSet_->setFocus();

    connect(cmdSet_, &QPushButton::clicked, this, &Rsset32::OnSet);
    connect(cancel_, &QPushButton::clicked, this, &Rsset32::OnCancel);

    const Selections selections = logic_.Load();
    for (int list = 0; list < kListCount; ++list) {
        QComboBox* combo = lists_[static_cast<std::size_t>(list)];
        // The entries must be in place before the index is set, since an index into an empty list
        // selects nothing.
        combo->addItems(ListEntries(list));
        combo->setCurrentIndex(selections[static_cast<std::size_t>(list)]);
    }
    // Replaces the design-time text; an empty `listPorts` leaves the box blank.
    text1_->setPlainText(listPorts ? listPorts() : QString());
}

// Each element is the row chosen in the list of the same number, or -1 where nothing is selected.
// Edits in the text box are not part of the result.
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
        // QDialog would call reject here and close the window without logic_.Cancel().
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
        // Enter on the numeric keypad carries KeypadModifier; masking it out lets both Enter keys
        // behave alike.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            // click() takes the same path as the mouse, through OnSet; returning true keeps the
            // new line out of the text.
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

// When Set returns false the dialog stays open with the selections untouched, so the operator can
// change them and try again.
void Rsset32::OnSet() {
    if (logic_.Set(CurrentSelections())) accept();
}

// The logic is told before closing because reject alone does not mark a cancel: the title bar's
// close button also ends in reject, without passing here.
void Rsset32::OnCancel() {
    logic_.Cancel();
    reject();
}

}  // namespace h8::dialogs
