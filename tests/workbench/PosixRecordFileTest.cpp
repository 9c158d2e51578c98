#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "records/CsvRecord.h"
#include "support/NotAFile.h"
#include "support/Pty.h"
#include "workbench/Record.h"

// What only a POSIX system has under a record's name: a FIFO, a device or a
// socket, and file names that are bytes rather than UTF-8.
namespace h8::workbench {
namespace {

namespace fs = std::filesystem;
using records::kCsvHeader;

std::string Frame(int v1, int v2) {
    return records::CsvRow({"2026-12-22T08:00:00.000+09:00", "0", "frame", std::to_string(v1),
                            std::to_string(v2), "", "", "", "", ""});
}

class PosixRecordFiles : public ::testing::Test {
  protected:
    test::TempDir dir_;
};

// What is no regular file under the record's name is refused at once (a
// FIFO would hold open() for good, /dev/zero read as an empty record to wait
// on), and so is a folder.
class NotAFileRecord : public PosixRecordFiles,
                       public ::testing::WithParamInterface<test::NotAFileKind> {};

TEST_P(NotAFileRecord, IsRefusedAtOnceAsNoRegularFile) {
    const std::string path = dir_.File("ddd.csv");
    test::NotAFileInPlace thing(path, GetParam());
    ASSERT_TRUE(thing.Ok());
    Record record;
    RecordReader reader(path);
    const ReadOutcome outcome = reader.ReadAll(record);
    EXPECT_EQ(outcome.status, ReadStatus::Unreadable);
    EXPECT_NE(outcome.message.find("not a regular file"), std::string::npos) << outcome.message;
    EXPECT_EQ(reader.ReadMore(record).status, ReadStatus::Unreadable) << "and again when followed";
    EXPECT_EQ(record.FrameCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileRecord, ::testing::ValuesIn(test::kEveryNotAFileKind),
                         [](const auto& info) { return test::KindName(info.param); });

// A name that is not UTF-8 (a folder made under another locale) is read as
// any other, and its message says it without ending the program.
TEST_F(PosixRecordFiles, ANameThatIsNotUtf8IsReadAndNamed) {
    const fs::path folder = fs::path(dir_.Path()) / fs::path(std::string("\x83\x8c\xff"));
    fs::create_directory(folder);
    const fs::path path = folder / fs::path(std::string("d\xe9.csv"));
    test::WriteFileBytes(path.string(), std::string(kCsvHeader) + Frame(1, 2));
    Record record;
    EXPECT_EQ(RecordReader(path).ReadAll(record).status, ReadStatus::Ok);
    EXPECT_EQ(record.FrameCount(), 1u);
    const ReadOutcome missing = RecordReader(folder / "none\xff.csv").ReadAll(record);
    EXPECT_EQ(missing.status, ReadStatus::Unreadable);
    EXPECT_NE(missing.message.find("none"), std::string::npos);
}

}  // namespace
}  // namespace h8::workbench
