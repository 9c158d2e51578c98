/*
 * Builds the fixed-size settings window from the layout tables, fills its lists and leaves what a
 * button press means to the CommSettingsChoices it is given. The constructor calls Load once and
 * selects the positions it returns; OnSet reads the positions back and hands them to Set.
 * ShowCommSettingsDialog creates both objects for one modal showing and takes the outcome from the
 * choices, not from the dialog's return code.
 */
#include "dialogs/CommSettingsDialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <array>

#include "dialogs/CommSettingsLayout.h"
#include "look/ControlPlace.h"
#include "look/Fonts.h"
#include "look/Look.h"
#include "look/Twips.h"
#include "serial/ComPorts.h"

namespace h8::dialogs {

namespace {

inline constexpr const char* kCaption = "RS232の設定";

}  // namespace

// Keeps a reference to `choices`, which must outlive the dialog. The widgets are children of the
// dialog, so Qt deletes them with it.
CommSettingsDialog::CommSettingsDialog(CommSettingsChoices& choices,
                                       const std::function<QString()>& listPorts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      choices_(choices) {
    setObjectName(QStringLiteral("Rsset32"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setModal(true);
    setFixedSize(look::PixelsFromTwips(kClientWidthTwips),
                 look::PixelsFromTwips(kClientHeightTwips));

    QFont font(QString::fromUtf8(look::kPGothic));
    font.setPointSizeF(9.75);
    setFont(font);

    QPalette windowPalette = palette();
    windowPalette.setColor(QPalette::Window, look::kFormBackground);
    setPalette(windowPalette);
    setAutoFillBackground(true);

    for (const ControlPlace& place : kLabels) {
        auto* label = new QLabel(look::TextOf(place), this);
        look::Place(label, place);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        QPalette p = label->palette();
        p.setColor(QPalette::Window, Qt::white);
        label->setPalette(p);
        // A label leaves its background unpainted by default; the white set in its palette shows
        // only with this on.
        label->setAutoFillBackground(true);
    }

    setButton_ = new QPushButton(look::TextOf(kSetButton), this);
    look::Place(setButton_, kSetButton);
    setButton_->setDefault(true);
    cancelButton_ = new QPushButton(look::TextOf(kCancelButton), this);
    look::Place(cancelButton_, kCancelButton);

    // The index in lists_ is also the List value and the index in Selections, so the order of
    // kLists must match both.
    for (int list = 0; list < kListCount; ++list) {
        auto* combo = new QComboBox(this);
        look::Place(combo, kLists[static_cast<std::size_t>(list)]);
        combo->setEditable(false);
        lists_[static_cast<std::size_t>(list)] = combo;
    }

    portsBox_ = new QPlainTextEdit(look::TextOf(kPortsBox), this);
    look::Place(portsBox_, kPortsBox);
    portsBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    portsBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    portsBox_->setTabChangesFocus(true);
    // Key presses go to the text box first; the filter lets the dialog see Enter before the box
    // turns it into a new line.
    portsBox_->installEventFilter(this);

    const std::array<QWidget*, 9> tabOrder = {setButton_, cancelButton_, lists_[0],
                                              lists_[1],  lists_[2],     lists_[3],
                                              lists_[4],  lists_[5],     portsBox_};
    for (std::size_t i = 1; i < tabOrder.size(); ++i) setTabOrder(tabOrder[i - 1], tabOrder[i]);
    setButton_->setFocus();

    connect(setButton_, &QPushButton::clicked, this, &CommSettingsDialog::OnSet);
    connect(cancelButton_, &QPushButton::clicked, this, &CommSettingsDialog::OnCancel);

    const Selections selections = choices_.Load();
    for (int list = 0; list < kListCount; ++list) {
        QComboBox* combo = lists_[static_cast<std::size_t>(list)];
        combo->addItems(ListEntries(list));
        // Must follow addItems, which selects the first entry of an empty list by itself. An index
        // of -1 clears that, so a stored value without an entry does not show as the first one.
        combo->setCurrentIndex(selections[static_cast<std::size_t>(list)]);
        // Opened, the list is as wide as its widest entry: the Windows style
        // opens it no wider than its box, which cut COM10 and up to "C…0".
        QAbstractItemView* view = combo->view();
        view->setTextElideMode(Qt::ElideNone);
        // Text, scroll bar and the frame on both sides: 60, 17 and 1 pixels would give 60 + 17 + 2
        // = 79.
        view->setMinimumWidth(view->sizeHintForColumn(0) +
                              view->verticalScrollBar()->sizeHint().width() +
                              2 * view->frameWidth());
    }
    // Calling an empty std::function throws, so without a lister the box is just left empty.
    portsBox_->setPlainText(listPorts ? listPorts() : QString());
}

// A list with nothing selected gives -1, which Set takes as "keep the loaded value".
Selections CommSettingsDialog::CurrentSelections() const {
    Selections out{};
    for (int list = 0; list < kListCount; ++list) {
        out[static_cast<std::size_t>(list)] =
            lists_[static_cast<std::size_t>(list)]->currentIndex();
    }
    return out;
}

// QDialog would reject on Esc; accepting the event here also keeps it from travelling on to a
// parent.
void CommSettingsDialog::keyPressEvent(QKeyEvent* event) {
    // ｷｬﾝｾﾙ is not the cancel key: Esc does nothing here.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool CommSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
    // With a default button, Enter in the text box presses it; Ctrl+Enter
    // starts a new line.
    if (watched == portsBox_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Enter on the number pad carries the keypad modifier; masked out, it counts as plain
        // Enter. Shift+Enter matches neither case and goes on to the box.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (enter && mods == Qt::NoModifier) {
            setButton_->click();
            return true;
        }
        if (enter && mods == Qt::ControlModifier) {
            portsBox_->insertPlainText(QStringLiteral("\n"));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// When Set returns false the window stays up with its selections, ready for another try.
void CommSettingsDialog::OnSet() {
    if (choices_.Set(CurrentSelections())) accept();
}

// Cancel comes before reject so the result tells this button from the title bar's close button,
// which rejects without setting the mark.
void CommSettingsDialog::OnCancel() {
    choices_.Cancel();
    reject();
}

}  // namespace h8::dialogs

namespace h8::dialogs {

CommSettingsResult ShowCommSettingsDialog(const serial::CommSettings& current, bool portOpen,
                                          const std::function<void()>& closePort,
                                          const std::function<void()>& portNotChanged,
                                          const serial::ComPortMap& ports, QWidget* parent) {
    // Declared before the dialog, so it is destroyed after it and the dialog's reference stays
    // valid.
    CommSettingsChoices choices(current, portOpen, closePort, portNotChanged);
    CommSettingsDialog dialog(
        choices, [&ports] { return serial::ListSerialPorts(ports); }, parent);
    dialog.exec();
    return {choices.Settings(), choices.Accepted(), choices.SettingsCancelled()};
}

}  // namespace h8::dialogs
