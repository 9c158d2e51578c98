/*
 * Exercises the logic behind the serial settings dialog without any widgets: the list entries, the
 * turning of stored values into list positions, and what 設定 and Cancel do with them. A test fills
 * the fixture's settings, opens the port where the case needs it open, takes a fresh
 * CommSettingsChoices from Choices() and calls Load() before Set() or Cancel(). The outcome is
 * read back from the choices object, from the link, and from what the fake ports and the fake
 * prompt recorded.
 */
#include <gtest/gtest.h>

#include "dialogs/CommSettingsChoices.h"
#include "support/DialogFixture.h"

namespace h8::dialogs::test {
namespace {

// The arguments come port first, while Selections holds the port fifth, after parity: Com(0, 3, 1,
// 0, 2, 0) corresponds to {3, 1, 0, 2, 0, 0}. The casts let the tables use plain int literals,
// which must fit 16 bits. The two CrLf fields keep their defaults unless a test sets them.
serial::CommSettings Com(int comPort, int baud, int dataSize, int stopBit, int parity, int xFlow) {
    serial::CommSettings s;
    s.comPort = static_cast<std::int16_t>(comPort);
    s.baudRate = static_cast<std::int16_t>(baud);
    s.dataSize = static_cast<std::int16_t>(dataSize);
    s.stopBit = static_cast<std::int16_t>(stopBit);
    s.parity = static_cast<std::int16_t>(parity);
    s.xFlow = static_cast<std::int16_t>(xFlow);
    return s;
}

using CommSettingsChoicesTest = DialogFixture;

TEST(ListEntriesTest, EachListHoldsItsEntriesInOrder) {
    const std::vector<QStringList> expected = {
        {"600", "1200", "2400", "4800", "9600", "19200", "38400", "56000", "57600", "115200"},
        {"7ﾋﾞｯﾄ", "8ﾋﾞｯﾄ"},
        {"1ﾋﾞｯﾄ", "2ﾋﾞｯﾄ"},
        {"なし", "奇数", "偶数"},
        {},  // the ports, below
        {"なし", "XOn/XOff"},
    };
    for (int list = 0; list < kListCount; ++list) {
        if (list == kComPort) continue;
        EXPECT_EQ(ListEntries(list), expected[static_cast<std::size_t>(list)]) << "RSSet" << list;
    }
    // Positions count from 0 and COM numbers from 1, so position 9 is COM10 and the last valid
    // position is 27.
    const QStringList& ports = ListEntries(kComPort);
    ASSERT_EQ(ports.size(), 28);
    EXPECT_EQ(ports.front(), "COM1");
    EXPECT_EQ(ports[9], "COM10");
    EXPECT_EQ(ports.back(), "COM28");
}

struct SelectionCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and use
    // only letters, digits and underscores.
    const char* name;
    serial::CommSettings settings;
    Selections expected;  // baud, data, stop, parity, port, xflow
};
// GoogleTest finds this overload through the argument's type and prints the case name in place of
// a byte dump.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class SelectionsForTest : public ::testing::TestWithParam<SelectionCase> {};

// Each value is judged against its own list, so one that is out of range does not disturb the
// others. In "mixed", baud 21 lies past position 9 and parity 4 past position 2, so both give -1,
// while port 5 stays 5.
TEST_P(SelectionsForTest, ShowsPositionsAndNothingForOthers) {
    EXPECT_EQ(SelectionsFor(GetParam().settings), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SelectionsForTest,
    ::testing::Values(
        SelectionCase{"defaults", Com(0, 3, 1, 0, 2, 0), {3, 1, 0, 2, 0, 0}},
        SelectionCase{"lowest", Com(0, 0, 0, 0, 0, 0), {0, 0, 0, 0, 0, 0}},
        SelectionCase{"highest", Com(27, 9, 1, 1, 2, 1), {9, 1, 1, 2, 27, 1}},
        SelectionCase{"one_past_each_end", Com(28, 10, 2, 2, 3, 2), {-1, -1, -1, -1, -1, -1}},
        SelectionCase{"negative", Com(-1, -1, -2, -1, -32768, -1), {-1, -1, -1, -1, -1, -1}},
        SelectionCase{"mixed", Com(5, 21, 1, 0, 4, 1), {-1, 1, 0, -1, 5, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// One press of 設定 after loading a showing.
struct SetCase {
    const char* name;
    bool portOpen;
    // 1 makes the fake port's close succeed; 0 makes it fail.
    int closeResult;
    int startComPort;
    // A list position like startComPort, or -1 when the list shows no selection.
    int selectedComPort;
    int expectComPort;  // COMPORT after the press
    bool expectClosed;  // the dialog closes
    int expectCloseCalls;
    std::vector<QString> expectPrompts;
};
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << c.name;
}

class CommSettingsChoicesSetTest : public DialogFixture,
                                   public ::testing::WithParamInterface<SetCase> {};

TEST_P(CommSettingsChoicesSetTest, TakesSelectionsAndDecidesWhetherToClose) {
    const SetCase& c = GetParam();
    // Port value 28 is one past the list but still opens a device, COM29, so the unlisted cases
    // can start with an open port.
    ports.present = {"com1", "com2", "com3", "\\\\.\\com29"};
    ports.closeOk = c.closeResult == 1;
    settings = Com(c.startComPort, 3, 1, 0, 2, 0);
    // Both start at 1 so that the zeros expected below can only come from Set().
    settings.txCrLf = 1;
    settings.rxCrLf = 1;
    if (c.portOpen) {
        ASSERT_EQ(Flow().OpenCommPort(), session::OpenOutcome::Opened);
    }
    // Taken before Set(), which closes the port; the handle passed to the close call is compared
    // with it below.
    const std::int32_t handle = link.hCommDev();
    Inhibit();

    CommSettingsChoices choices = Choices();
    choices.Load();
    EXPECT_EQ(choices.SavedPortIndex(), c.startComPort);
    // Apart from the port, each position differs from the loaded one (baud 3 to 6, data 1 to 0,
    // stop 0 to 1, parity 2 to 1, flow 0 to 1), so a value that was not taken over shows up.
    const Selections chosen = {6, 0, 1, 1, c.selectedComPort, 1};
    EXPECT_EQ(choices.Set(chosen), c.expectClosed);

    // These values are expected in every case, including those where the dialog stays open: Set()
    // stores the selections even when it then refuses to close.
    serial::CommSettings expected = Com(c.expectComPort, 6, 0, 1, 1, 1);
    expected.rxCrLf = 0;
    expected.txCrLf = 0;
    EXPECT_EQ(choices.Settings(), expected);
    EXPECT_EQ(static_cast<int>(ports.closed.size()), c.expectCloseCalls);
    if (c.expectCloseCalls > 0) {
        EXPECT_EQ(ports.closed.front(), handle);
    }
    // Holds after a failed close too: the link counts as closed and the dialog still goes away,
    // with only the message added.
    EXPECT_FALSE(link.PortOpen());
    EXPECT_EQ(choices.Accepted(), c.expectClosed);
    EXPECT_EQ(PromptTexts(), c.expectPrompts);
    EXPECT_FALSE(choices.SettingsCancelled());
}

const QString kNotChanged = QString::fromUtf8("ポート番号が変更されていません");

// With the port open, 設定 closes both port and dialog whether or not the number changed. With it
// closed, an unchanged number brings the message and keeps the dialog, while a changed one closes
// the dialog without a close call.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommSettingsChoicesSetTest,
    ::testing::Values(
        SetCase{"open_same_port", true, 1, 1, 1, 1, true, 1, {}},
        SetCase{"open_other_port", true, 1, 1, 2, 2, true, 1, {}},
        SetCase{"open_close_fails",
                true,
                0,
                1,
                1,
                1,
                true,
                1,
                {QString::fromUtf8("通信ポートのクローズに失敗しました。")}},
        SetCase{"closed_same_port", false, 1, 1, 1, 1, false, 0, {kNotChanged}},
        SetCase{"closed_other_port", false, 1, 1, 0, 0, true, 0, {}},
        // No port selected keeps the loaded one: it is still the same port.
        SetCase{"closed_no_port_selected", false, 1, 1, -1, 1, false, 0, {kNotChanged}},
        SetCase{
            "closed_unlisted_port_left_unselected", false, 1, 28, -1, 28, false, 0, {kNotChanged}},
        SetCase{"open_unlisted_port_left_unselected", true, 1, 28, -1, 28, true, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// 設定 with lists that show no selection: each keeps the value loaded for it,
// the lists that show a position give that position.
TEST_F(CommSettingsChoicesTest, ListsWithoutASelectionKeepTheLoadedValues) {
    const struct {
        const char* name;
        serial::CommSettings loaded;
        Selections pressed;  // baud, data, stop, parity, port, xflow
        serial::CommSettings expected;
    } cases[] = {
        {"untouched_all_unlisted",
         Com(28, 10, 2, -1, 4, 7),
         {-1, -1, -1, -1, -1, -1},
         Com(28, 10, 2, -1, 4, 7)},
        {"untouched_some_unlisted",
         Com(1, 11, 1, 5, 2, -3),
         {-1, 1, -1, 2, 1, -1},
         Com(1, 11, 1, 5, 2, -3)},
        {"unlisted_ones_chosen", Com(1, 10, 1, 5, 3, 0), {4, 1, 0, 0, 1, 0}, Com(1, 4, 1, 0, 0, 0)},
        {"negative_extremes_kept",
         Com(1, -32768, 32767, -1, -1, 32767),
         {-1, -1, -1, -1, 1, -1},
         Com(1, -32768, 32767, -1, -1, 32767)},
    };
    // The cases share one fixture, so the record of closes is emptied each round; otherwise the
    // count of 1 below would fail from the second round on.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ports.present = {"com2", "\\\\.\\com29"};
        ports.closed.clear();
        settings = c.loaded;
        settings.rxCrLf = 1;
        settings.txCrLf = 1;
        // An open port makes Set() accept even though most cases leave the port number as it was;
        // with a closed port they would end in the message instead.
        ASSERT_EQ(Flow().OpenCommPort(), session::OpenOutcome::Opened);
        CommSettingsChoices choices = Choices();
        const Selections shown = choices.Load();
        EXPECT_EQ(shown, SelectionsFor(c.loaded));
        EXPECT_TRUE(choices.Set(c.pressed));
        serial::CommSettings expected = c.expected;
        expected.rxCrLf = 0;
        expected.txCrLf = 0;
        EXPECT_EQ(choices.Settings(), expected);
        EXPECT_EQ(ports.closed.size(), 1u);
        EXPECT_FALSE(link.PortOpen());
    }
}

TEST_F(CommSettingsChoicesTest, NotChangedMessageHasOnlyAnOkButtonAndNoIcon) {
    CommSettingsChoices choices = Choices();
    // Handing back exactly what Load() returned, with the port never opened, is the unchanged
    // case.
    EXPECT_FALSE(choices.Set(choices.Load()));
    // Stops the test here if nothing was shown, since the lines below index the first prompt.
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, kNotChanged);
    EXPECT_EQ(prompt.shown[0].buttons, platform::Buttons::Ok);
    EXPECT_EQ(prompt.shown[0].icon, platform::Icon::None);
    EXPECT_TRUE(prompt.shown[0].modal);
}

TEST_F(CommSettingsChoicesTest, CancelTakesNothing) {
    settings = Com(4, 5, 0, 1, 1, 1);
    // Set() would turn this into 0, so the comparison with the copy also shows that Cancel()
    // leaves the line-end flags alone.
    settings.txCrLf = 1;
    const serial::CommSettings before = settings;
    Inhibit();
    CommSettingsChoices choices = Choices();
    choices.Load();
    choices.Cancel();
    EXPECT_TRUE(choices.SettingsCancelled());
    EXPECT_EQ(choices.Settings(), before);
    EXPECT_FALSE(choices.Accepted());
    EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace h8::dialogs::test
