// Mon0.ini written by a process that is killed (SIGKILL) at random moments:
// after every kill the file must read as a whole settings file in which each
// key holds either its old or its new value, and nothing else has changed.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "settings/ProfileText.h"
#include "support/Pty.h"

extern char** environ;

namespace {

using h8::settings::ReadValue;

struct KeyValues {
    std::string key, a, b;
};

struct KillCase {
    const char* name;
    const char* section;
    std::vector<KeyValues> keys;
};

// What the file holds around the section being written; it must survive
// every kill unchanged.
constexpr const char* kHead = "[PORTS]\r\nCOM1=/dev/pts/9\r\n";
constexpr const char* kTail = "[FORM]\r\nPIDLeft= 1005\r\nPIDTop= 990\r\n";

void PrintTo(const KillCase& c, std::ostream* os) {
    *os << c.name;
}

std::string InitialFile(const KillCase& c) {
    std::string text = kHead;
    text.append("[").append(c.section).append("]\r\n");
    for (const auto& k : c.keys) text += k.key + "= " + k.a + "\r\n";
    return text + kTail;
}

int CountLines(const std::string& bytes) {
    int n = 0;
    for (char ch : bytes) n += ch == '\n';
    return n;
}

pid_t SpawnWriter(const std::string& file, const KillCase& c) {
    std::vector<std::string> args = {H8_INI_WRITER, file, c.section};
    for (const auto& k : c.keys) args.push_back(k.key + "= " + k.a + "| " + k.b);
    std::vector<char*> argv;
    for (auto& s : args) argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

class IniKillTest : public testing::TestWithParam<KillCase> {};

TEST_P(IniKillTest, EveryKillLeavesOldOrNewValues) {
    const KillCase& c = GetParam();
    h8::test::TempDir dir;
    const std::string file = dir.File("Mon0.ini");
    const std::string initial = InitialFile(c);
    h8::test::WriteFileBytes(file, initial);
    const int lines = CountLines(initial);

    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delayUs(0, 12000);
    std::set<std::string> states;
    constexpr int kKills = 150;
    for (int kill = 0; kill < kKills; ++kill) {
        const pid_t pid = SpawnWriter(file, c);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + delayUs(random)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own, status " << status;

        const std::string bytes = h8::test::ReadFileBytes(file);
        SCOPED_TRACE("after kill " + std::to_string(kill) + ":\n" + bytes);
        ASSERT_EQ(CountLines(bytes), lines);
        EXPECT_EQ(ReadValue(bytes, "PORTS", "COM1"), "/dev/pts/9");
        EXPECT_EQ(ReadValue(bytes, "FORM", "PIDLeft"), "1005");
        EXPECT_EQ(ReadValue(bytes, "FORM", "PIDTop"), "990");
        for (const auto& k : c.keys) {
            const auto value = ReadValue(bytes, c.section, k.key);
            ASSERT_TRUE(value.has_value()) << k.key;
            EXPECT_TRUE(*value == k.a || *value == k.b) << k.key << " holds '" << *value << "'";
        }
        states.insert(bytes);
    }
    // The writer got to work between kills, or the checks above saw one file only.
    EXPECT_GT(states.size(), 1u);

    // A killed write may leave its temporary file behind; it must never be
    // taken for the settings file.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        if (entry.path().filename() == "Mon0.ini") continue;
        EXPECT_EQ(entry.path().filename().string().rfind(".Mon0.ini.tmp", 0), 0u) << entry.path();
    }
}

const KillCase kCases[] = {
    {"LengthsDiffer",
     "SET",
     {{"Ts", "200", "12345.67"},
      {"Ps", ".008", "1E-05"},
      {"Is", "1E-05", ".0000123"},
      {"Ds", "0", "-4.5"}}},
    {"SameLength", "SET", {{"Ts", "111", "999"}, {"Ps", ".001", ".009"}}},
    {"LineSettings",
     "COM",
     {{"COMPORT", "0", "28"},
      {"BAUDRATE", "3", "10"},
      {"DATASIZE", "1", "0"},
      {"STOPBIT", "0", "1"},
      {"PARITY", "2", "4"},
      {"XFLOW", "0", "1"},
      {"RxCRLF", "0", "1"},
      {"TxCRLF", "1", "0"}}},
};

INSTANTIATE_TEST_SUITE_P(Writes, IniKillTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
