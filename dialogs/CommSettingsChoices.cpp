/*
 * Turns the stored communication settings into list positions and back, and decides whether a
 * press of 設定 may end the dialog. Field ties a list number to its settings field, so loading and
 * setting run the same loop over the lists. Load has to come before Set: it keeps the loaded
 * settings and port position, which Set falls back on and compares with.
 */
#include "dialogs/CommSettingsChoices.h"

namespace h8::dialogs {

namespace {

// Position 0 is COM1 and position 27 is COM28, so a position is the port number less one.
QStringList PortEntries() {
    QStringList ports;
    for (int n = 1; n <= 28; ++n) ports << QStringLiteral("COM%1").arg(n);
    return ports;
}

// Which CommSettings field each list shows and sets.
std::int16_t& Field(serial::CommSettings& s, int list) {
    switch (list) {
        case kBaudRate:
            return s.baudRate;
        case kDataSize:
            return s.dataSize;
        case kStopBit:
            return s.stopBit;
        case kParity:
            return s.parity;
        case kComPort:
            return s.comPort;
        default:
            return s.xFlow;
    }
}

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// at() throws for a number outside the lists.
const QStringList& ListEntries(int list) {
    static const std::array<QStringList, kListCount> entries = {
        QStringList{"600", "1200", "2400", "4800", "9600", "19200", "38400", "56000", "57600",
                    "115200"},
        QStringList{"7ﾋﾞｯﾄ", "8ﾋﾞｯﾄ"},
        QStringList{"1ﾋﾞｯﾄ", "2ﾋﾞｯﾄ"},
        QStringList{"なし", "奇数", "偶数"},
        PortEntries(),
        QStringList{"なし", "XOn/XOff"},
    };
    return entries.at(static_cast<std::size_t>(list));
}

Selections SelectionsFor(const serial::CommSettings& settings) {
    // Field hands out a writable reference, which a const argument cannot give, hence the copy.
    serial::CommSettings s = settings;
    Selections out{};
    for (int list = 0; list < kListCount; ++list) {
        const int value = Field(s, list);
        out[static_cast<std::size_t>(list)] =
            value >= 0 && value < ListEntries(list).size() ? value : -1;
    }
    return out;
}

CommSettingsChoices::CommSettingsChoices(const serial::CommSettings& current, bool portOpen,
                                         std::function<void()> closePort,
                                         std::function<void()> portNotChanged)
    : settings_(current),
      portOpen_(portOpen),
      closePort_(std::move(closePort)),
      portNotChanged_(std::move(portNotChanged)) {}

Selections CommSettingsChoices::Load() {
    settingsCancelled_ = false;
    loaded_ = settings_;
    savedPortIndex_ = loaded_.comPort;
    return SelectionsFor(loaded_);
}

// The selections are taken before the port is looked at, so a refused press still changes
// Settings(). With the port closed and position 2 (COM3) loaded, selecting position 2 gives false,
// while position 4 is accepted.
bool CommSettingsChoices::Set(const Selections& selections) {
    serial::CommSettings& s = settings_;
    for (int list = 0; list < kListCount; ++list) {
        const int selected = selections[static_cast<std::size_t>(list)];
        Field(s, list) = selected >= 0 && selected < ListEntries(list).size()
                             ? static_cast<std::int16_t>(selected)
                             : Field(loaded_, list);
    }
    s.rxCrLf = 0;
    s.txCrLf = 0;

    if (portOpen_) {
        // A failed close is reported there; from here on the port counts as closed.
        if (closePort_) closePort_();
        portOpen_ = false;
    } else if (s.comPort == savedPortIndex_) {
        if (portNotChanged_) portNotChanged_();
        return false;
    }
    accepted_ = true;
    return true;
}

}  // namespace h8::dialogs
