#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"
#include "support/Pty.h"

namespace h8::settings {
namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Keys are looked up without regard to case, so two rows that differ only
// in case would read one value.  Every numeric default must read back as
// the number it stands for.
TEST(Mon0IniTable, EachKeyOnceAndEveryNumericDefaultANumber) {
    std::set<std::pair<std::string, std::string>> seen;
    for (const IniEntry& e : kMon0Ini) {
        EXPECT_TRUE(seen.insert({Lower(e.section), Lower(e.key)}).second)
            << "[" << e.section << "] " << e.key;
        if (e.type == IniType::Int16 || e.type == IniType::Int) {
            EXPECT_EQ(std::to_string(IntDefault(e.id)), e.byDefault.empty() ? "0" : e.byDefault)
                << e.key;
        }
    }
}

class Mon0IniSections : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string path = dir.File(keys::kFileName);
    IniFile ini{path};
};

TEST_F(Mon0IniSections, AMissingFileReadsAsTheDefaultsAndNothingIsWritten) {
    const ComSection com = LoadComSection(ini);
    EXPECT_EQ(com.comPort, 0);
    EXPECT_EQ(com.baudRate, 3);
    EXPECT_EQ(com.dataSize, 1);
    EXPECT_EQ(com.stopBit, 0);
    EXPECT_EQ(com.parity, 2);
    EXPECT_EQ(com.xFlow, 0);
    EXPECT_EQ(com.rxCrLf, 0);
    EXPECT_EQ(com.txCrLf, 1);
    const FormPosition form = LoadFormSection(ini);
    EXPECT_EQ(form.left, 1000);
    EXPECT_EQ(form.top, 1000);
    EXPECT_TRUE(LoadLogCsv(ini));
    for (const std::string& text : LoadSetTexts(ini)) EXPECT_EQ(text, keys::kMissing);
    EXPECT_TRUE(LoadMqttSection(ini).empty());
    EXPECT_TRUE(LoadTuningSection(path).empty());
    EXPECT_FALSE(LoadPortsKey(ini, 1));
    EXPECT_FALSE(std::filesystem::exists(path));
}

// What each store writes, byte for byte, from an empty file, and that the
// load of the same section reads it back.
TEST_F(Mon0IniSections, StoresWriteTheKeysInTheTablesOrderAndLoadReadsThemBack) {
    const ComSection com{2, 5, 0, 1, 3, 1, 1, 0};
    StoreComSection(ini, com);
    StoreComHandle(ini, 7);
    StoreFormSection(ini, {1200.0F, -15.0F});
    StoreSetValues(ini, {200, 0.008, 1e-05, 0});
    StorePortsKey(ini, 12, "/dev/ttyACM3");
    EXPECT_EQ(test::ReadFileBytes(path),
              "[COM]\r\nCOMPORT=2\r\nBAUDRATE=5\r\nDATASIZE=0\r\nSTOPBIT=1\r\nPARITY=3\r\n"
              "XFLOW=1\r\nRxCRLF=1\r\nTxCRLF=0\r\nhCommDev=7\r\n"
              "[FORM]\r\nPIDLeft=1200\r\nPIDTop=-15\r\n"
              "[SET]\r\nTs=200\r\nPs=.008\r\nIs=1E-05\r\nDs=0\r\n"
              "[PORTS]\r\nCOM12=/dev/ttyACM3\r\n");

    const ComSection back = LoadComSection(ini);
    EXPECT_EQ(back.baudRate, 5);
    EXPECT_EQ(back.parity, 3);
    EXPECT_EQ(back.txCrLf, 0);
    EXPECT_EQ(LoadFormSection(ini).top, -15.0F);
    EXPECT_EQ(LoadSetTexts(ini)[1], ".008");
    EXPECT_EQ(LoadPortsKey(ini, 12), "/dev/ttyACM3");
    EXPECT_FALSE(LoadPortsKey(ini, 1));
}

// [MQTT] and [TUNING] hand over the keys of the table that are present,
// whatever their case in the file, and nothing else of the section.
TEST_F(Mon0IniSections, TextSectionsHoldThePresentKeysOfTheTableOnly) {
    test::WriteFileBytes(path,
                         "[mqtt]\r\nhost = broker.lan\r\nPort=\r\nRetain=1\r\n"
                         "[TUNING]\r\nForm=ideal\r\nBandPercent = 5\r\nGain=3\r\n"
                         "[LOG]\r\nCsv=0\r\n");
    const SectionTexts mqtt = LoadMqttSection(ini);
    EXPECT_EQ(mqtt, (SectionTexts{{"Host", "broker.lan"}, {"Port", ""}}));
    const SectionTexts tuning = LoadTuningSection(path);
    EXPECT_EQ(tuning, (SectionTexts{{"BandPercent", "5"}, {"Form", "ideal"}}));
    EXPECT_FALSE(LoadLogCsv(ini));
}

}  // namespace
}  // namespace h8::settings
