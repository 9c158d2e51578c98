#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Diagnostics.h"
#include "settings/AtomicFile.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"
#include "support/NotAFile.h"
#include "support/Pty.h"

namespace h8::settings {
namespace {

namespace fs = std::filesystem;
using std::string_literals::operator""s;

class IniFileTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    std::string path = dir.File(keys::kFileName);
    IniFile ini{path};

    void Store(const std::string& bytes) { test::WriteFileBytes(path, bytes); }
    std::string Stored() const { return test::ReadFileBytes(path); }
    // Files in the folder other than Mon0.ini: leftovers of a failed write.
    int Leftovers() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir.Path())) {
            if (e.path().filename() != keys::kFileName) ++n;
        }
        return n;
    }
};

TEST_F(IniFileTest, MissingFileReadsAsDefaults) {
    EXPECT_EQ(ini.GetIniString(keys::kSet, keys::kTs), "???");
    EXPECT_EQ(ini.GetIniInt(keys::kCom, keys::kBaudRate, keys::kBaudRateDefault), 3);
    EXPECT_EQ(ini.GetIniInt16(keys::kCom, keys::kTxCrLf, -7), -7);
    EXPECT_FALSE(fs::exists(path));  // reading never creates the file
}

TEST_F(IniFileTest, GetIniString) {
    Store("[COM]\r\nhCommDev= 12\r\n[SET]\r\nTs=\r\nIs= 1E-05 \r\nPs=\"\" \r\nNul=ab\0cd\r\n"s);
    struct {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"COM", "hCommDev", "12"}, {"set", "ts", ""},    {"SET", "Is", "1E-05"},
        {"SET", "Ps", ""},         {"SET", "Ds", "???"}, {"FORM", "PIDLeft", "???"},
        {"SET", "Nul", "ab"},  // the text ends at a NUL, as the platform's buffer does
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetIniString(c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST_F(IniFileTest, GetIniStringCutsLongValuesAt2599Bytes) {
    for (std::size_t length : {2598u, 2599u, 2600u, 10000u}) {
        std::string value(length, 'x');
        value.back() = 'y';
        Store("[SET]\r\nTs=" + value + "\r\n");
        const std::string got = ini.GetIniString("SET", "Ts");
        EXPECT_EQ(got, value.substr(0, 2599)) << length;
    }
}

// A double-byte character across the 2,599th byte is left out whole.
TEST_F(IniFileTest, GetIniStringNeverCutsInsideACharacter) {
    struct {
        const char* name;
        std::string head;       // before the value
        std::string character;  // what straddles the limit
    } cases[] = {
        {"shift_jis", "; \x90\xdd\x92\xe8\r\n", "\x83\x5c"},  // ソ in a Shift-JIS file
        {"utf8", "", "\xe3\x82\xbd"},                         // ソ in UTF-8
    };
    for (const auto& c : cases) {
        const std::string value = std::string(2598, 'x') + c.character + "yz";
        Store(c.head + "[SET]\r\nTs=" + value + "\r\n");
        EXPECT_EQ(ini.GetIniString("SET", "Ts"), std::string(2598, 'x')) << c.name;
        const std::string fits = std::string(2599 - c.character.size(), 'x') + c.character;
        Store(c.head + "[SET]\r\nTs=" + fits + "yz\r\n");
        EXPECT_EQ(ini.GetIniString("SET", "Ts"), fits) << c.name;
    }
}

// The text for the window: the same value, decoded by the file's encoding.
TEST_F(IniFileTest, GetIniTextDecodesByTheFilesEncoding) {
    struct {
        const char* name;
        std::string file;
        std::string text;
    } cases[] = {
        {"shift_jis", "; \x90\xdd\x92\xe8\r\n[SET]\r\nTs=\x82\x51\x82\x4f\x82\x4f\x93\x78\r\n",
         "２００度"},
        {"shift_jis_lead_before_line_break", "[SET]\r\nTs=\xe9\r\nPs=.008\r\n", "\xef\xbf\xbd"},
        {"utf8", "[SET]\nTs=２００度\n", "２００度"},
        {"utf8_mark", "\xef\xbb\xbf[SET]\r\nTs=２００度\r\n", "２００度"},
        {"utf16le", "\xff\xfe[\0S\0E\0T\0]\0\r\0\n\0T\0s\0=\0\x12\xff\x10\xff\x10\xff\xa6\x5e"s,
         "２００度"},
        {"missing", "[SET]\r\n", "???"},
        {"ends_at_nul", "[SET]\r\nTs=\x93\x78\0\x93\x78\r\n"s, "度"},
    };
    for (const auto& c : cases) {
        Store(c.file);
        EXPECT_EQ(ini.GetIniText("SET", "Ts"), c.text) << c.name;
    }
    // The 2,599 bytes are the file's: 1,300 two-byte characters keep 1,299.
    std::string value;
    for (int i = 0; i < 1300; ++i) value += "\x93\x78";
    Store("[SET]\r\nTs=" + value + "\r\n");
    std::string text;
    for (int i = 0; i < 1299; ++i) text += "度";
    EXPECT_EQ(ini.GetIniText("SET", "Ts"), text);
}

TEST_F(IniFileTest, ValueTheFileCannotHoldIsLoggedAndNotWritten) {
    const std::string utf8 = "[SET]\nTs=\xe6\xb8\xa9\n";  // 温
    Store(utf8);
    ::testing::internal::CaptureStderr();
    ini.PutIniString("SET", "Ps", "\x83\x5c");  // Shift-JIS in a UTF-8 file
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("encoding"), std::string::npos) << log;
    EXPECT_EQ(Stored(), utf8);
    ini.PutIniString("SET", "Ps", " .008");
    EXPECT_EQ(Stored(), utf8 + "Ps=.008\r\n");
}

TEST_F(IniFileTest, GetIniIntReadsAsTheStringToIntegerRoutine) {
    const std::int16_t kDefault = -3;
    struct {
        const char* stored;
        std::int32_t expected;
    } cases[] = {
        {" 4 ", 4},
        {"-12abc", -12},
        {"abc", 0},
        {"+7", 7},
        {"", kDefault},      // present but empty: as missing
        {"   ", kDefault},   // blanks only are dropped: empty
        {"\"\"", kDefault},  // empty between quotes
        {"\"  9\"", 9},
        {"- 5", 0},
        {"+-5", 0},
        {"\x01\x02 8", 8},  // control characters before the number are skipped
        {"\x7f"
         "8",
         0},                  // DEL is not one of them
        {"\xef\xbc\x98", 0},  // a full-width digit is no digit
        {"12 34", 12},
        {" 1.5E+07", 1},
        {"0x1F", 31},
        {"-0x10", -16},
        {"0xffffffff", -1},
        {"0x", 0},
        {"0xg", 0},
        {"0X1F", 0},  // the prefix is lower case only
        {"0o17", 15},
        {"0o8", 0},
        {"0b101", 5},
        {"0b2", 0},
        {"017", 17},  // a leading zero alone is still decimal
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -2147483647 - 1},  // wraps modulo 2^32
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        {"-4294967297", -1},
        {"99999999999999999999", 1661992959},
        {"-99999999999999999999", -1661992959},
        {"000000000000000000000042", 42},
    };
    for (const auto& c : cases) {
        Store(std::string("[FORM]\r\nPIDLeft=") + c.stored + "\r\n");
        EXPECT_EQ(ini.GetIniInt(keys::kForm, keys::kPidLeft, kDefault), c.expected)
            << ::testing::PrintToString(std::string(c.stored));
    }
    Store("[FORM]\r\nPIDLeft\r\n");
    EXPECT_EQ(ini.GetIniInt(keys::kForm, keys::kPidLeft, -3), -3);  // no '=': no value
    EXPECT_EQ(ini.GetIniInt(keys::kForm, keys::kPidTop, -32768), -32768);
}

TEST_F(IniFileTest, GetIniInt16FallsBackOutsideItsRange) {
    struct {
        const char* stored;
        std::int16_t expected;
    } cases[] = {{"32767", 32767},
                 {"-32768", -32768},
                 {"32768", 5},
                 {"-32769", 5},
                 {"65537", 5},
                 {"99999999999", 5},
                 {" 2 ", 2},
                 {"x", 0},
                 {"", 5},
                 {"0x7fff", 32767},
                 {"0x8000", 5},
                 {"-0x8000", -32768},
                 {"4294967298", 2},  // wraps to 2 as the platform reads it, then in range
                 {"4294934528", -32768}};
    for (const auto& c : cases) {
        Store(std::string("[COM]\r\nPARITY=") + c.stored + "\r\n");
        EXPECT_EQ(ini.GetIniInt16(keys::kCom, keys::kParity, 5), c.expected) << c.stored;
    }
}

TEST_F(IniFileTest, FirstWriteCreatesTheFileAndLaterWritesKeepIt) {
    ini.PutIniString(keys::kCom, keys::kHCommDev, " 3");
    ini.PutIniString(keys::kForm, keys::kPidLeft, " 1200");
    ini.PutIniString(keys::kCom, keys::kComPort, " 0");
    ini.PutIniString(keys::kCom, keys::kHCommDev, " 4");
    EXPECT_EQ(Stored(), "[COM]\r\nhCommDev=4\r\nCOMPORT=0\r\n[FORM]\r\nPIDLeft=1200\r\n");
    EXPECT_EQ(ini.GetIniInt(keys::kForm, keys::kPidLeft, 0), 1200);
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(IniFileTest, SameValueAgainLeavesTheFileAlone) {
    Store("[COM]\nCOMPORT = 2\n");
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ini.PutIniString("com", "comport", " 2");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced by a new file
    EXPECT_EQ(Stored(), "[COM]\nCOMPORT = 2\n");
}

TEST_F(IniFileTest, WriteKeepsThePermissionsOfTheFile) {
    Store("[COM]\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ini.PutIniString("COM", "COMPORT", "1");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Stored(), "[COM]\r\nCOMPORT=1\r\n");
}

TEST_F(IniFileTest, WriteThroughALinkKeepsTheLink) {
    const std::string real = dir.File("real.ini");
    test::WriteFileBytes(real, "[COM]\r\n");
    fs::create_symlink(real, path);
    ini.PutIniString("COM", "COMPORT", "1");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(test::ReadFileBytes(real), "[COM]\r\nCOMPORT=1\r\n");
}

// A failed write leaves what the file held and says so once on stderr.
class FailedWrite : public IniFileTest {
  protected:
    const std::string old = "; kept\r\n[COM]\r\nCOMPORT=4\r\n";

    void PutAndExpectOneLogLine(const IniFile& target) {
        ::testing::internal::CaptureStderr();
        target.PutIniString("COM", "COMPORT", " 5");
        ExpectOneLogLine(::testing::internal::GetCapturedStderr());
    }
    static void ExpectOneLogLine(const std::string& log) {
        EXPECT_NE(log.find("cannot write"), std::string::npos) << log;
        EXPECT_EQ(log.rfind("h8monitor: ", 0), 0u) << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }

    // Root reads and writes whatever the permission bits say, as the
    // operator does not: as root the folder and the file are given to an
    // ordinary user, and the write is made by a child that has become that
    // user.  Their modes are set after.
    static constexpr uid_t kOperator = 65534;  // nobody
    void PutAsTheOperatorAndExpectOneLogLine(mode_t folderMode, mode_t fileMode) {
        if (::geteuid() != 0) {
            ASSERT_EQ(::chmod(path.c_str(), fileMode), 0);
            ASSERT_EQ(::chmod(dir.Path().c_str(), folderMode), 0);
            PutAndExpectOneLogLine(ini);
            return;
        }
        ASSERT_EQ(::chown(dir.Path().c_str(), kOperator, kOperator), 0);
        ASSERT_EQ(::chown(path.c_str(), kOperator, kOperator), 0);
        ASSERT_EQ(::chmod(path.c_str(), fileMode), 0);
        ASSERT_EQ(::chmod(dir.Path().c_str(), folderMode), 0);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(out[0]);
            struct stat st {};
            if (::setgid(kOperator) != 0 || ::setuid(kOperator) != 0) ::_exit(2);
            // The folder must be reachable, or the write fails for another reason.
            if (::stat(path.c_str(), &st) != 0) ::_exit(3);
            ::dup2(out[1], STDERR_FILENO);
            ini.PutIniString("COM", "COMPORT", " 5");
            ::_exit(0);
        }
        ::close(out[1]);
        std::string log;
        char buf[512];
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
            log.append(buf, static_cast<std::size_t>(n));
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the operator's write: status " << status << " (3: the folder out of reach)";
        ExpectOneLogLine(log);
    }
};

TEST_F(FailedWrite, DiskFullMidWayKeepsTheOldContent) {
    // A file-size limit fails the write part way, as a full disk does; it
    // holds for root as well.
    Store(old);
    const std::string big(64 * 1024, 'x');
    ini.PutIniString("SET", "Pad", big);  // below the limit: succeeds
    const std::string before = Stored();
    ASSERT_NE(before.find(big), std::string::npos);

    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    limited.rlim_cur = before.size() + 2;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ::testing::internal::CaptureStderr();
    ini.PutIniString("SET", "Pad2", "more than two bytes");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(Stored(), before);
    EXPECT_EQ(Leftovers(), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(ini.GetIniString("COM", "COMPORT"), "4");
}

TEST_F(FailedWrite, TargetIsAFolder) {
    fs::create_directory(path);
    test::WriteFileBytes(path + "/inside", old);
    PutAndExpectOneLogLine(ini);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(test::ReadFileBytes(path + "/inside"), old);
    EXPECT_EQ(Leftovers(), 0);
    EXPECT_EQ(ini.GetIniString("COM", "COMPORT"), "???");
}

TEST_F(FailedWrite, FolderDoesNotExist) {
    const IniFile nowhere{dir.File("gone") + "/Mon0.ini"};
    PutAndExpectOneLogLine(nowhere);
    EXPECT_FALSE(fs::exists(dir.File("gone")));
}

// The line goes through the program's one diagnostics seam: a writer put in
// its place gets it whole, and stderr nothing.
TEST_F(FailedWrite, TheLineGoesThroughTheDiagnosticsWriter) {
    const IniFile nowhere{dir.File("gone") + "/Mon0.ini"};
    std::vector<std::string> taken;
    platform::SetDiagnosticWriter([&](std::string_view text) { taken.emplace_back(text); });
    ::testing::internal::CaptureStderr();
    nowhere.PutIniString("COM", "COMPORT", " 5");
    const std::string log = ::testing::internal::GetCapturedStderr();
    platform::SetDiagnosticWriter(nullptr);

    EXPECT_EQ(log, "");
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].rfind("h8monitor: cannot write " + dir.File("gone") + "/Mon0.ini: ", 0), 0u)
        << taken[0];
    EXPECT_EQ(taken[0].back(), '\n');
    EXPECT_EQ(std::count(taken[0].begin(), taken[0].end(), '\n'), 1) << taken[0];
}

TEST_F(FailedWrite, ReadOnlyFolder) {
    Store(old);
    PutAsTheOperatorAndExpectOneLogLine(0555, 0644);
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(Stored(), old);
    EXPECT_EQ(Leftovers(), 0);
}

TEST_F(FailedWrite, UnreadableFileIsNotOverwritten) {
    Store(old);
    PutAsTheOperatorAndExpectOneLogLine(0755, 0200);
    ::chmod(path.c_str(), 0644);
    EXPECT_EQ(Stored(), old);
}

// A FIFO, a device or a socket in the file's place: every read gives the
// defaults and every write is refused, at once, and the thing stays.  Were
// the file opened plainly, the FIFO would hold open() for good and the
// device would be read without end.
class NotAFileIni : public FailedWrite, public ::testing::WithParamInterface<test::NotAFileKind> {
  protected:
    // A read or write that waits ends the test run instead of hanging it.
    void SetUp() override { ::alarm(30); }
    void TearDown() override { ::alarm(0); }
};

TEST_P(NotAFileIni, ReadsGiveTheDefaultsAndWritesAreRefusedAtOnce) {
    test::NotAFileInPlace thing(path, GetParam());
    ASSERT_TRUE(thing.Ok());
    const FileBytes read = ReadWholeFile(path);
    EXPECT_EQ(read.status, FileBytes::Status::Failed);
    EXPECT_NE(read.error.find("not a regular file"), std::string::npos) << read.error;
    EXPECT_EQ(ini.GetIniString("COM", "COMPORT"), "???");
    EXPECT_EQ(ini.GetIniInt("FORM", "PIDLeft", 1000), 1000);
    PutAndExpectOneLogLine(ini);
    const auto status = fs::symlink_status(path);
    EXPECT_FALSE(fs::is_regular_file(status)) << "the thing was replaced";
    EXPECT_EQ(Leftovers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileIni, ::testing::ValuesIn(test::kEveryNotAFileKind),
                         [](const auto& info) { return std::string(test::KindName(info.param)); });

}  // namespace
}  // namespace h8::settings
