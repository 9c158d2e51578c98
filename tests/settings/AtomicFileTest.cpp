/*
 * Checks that ReplaceFileContents either puts exactly the new bytes in place or fails and leaves
 * the folder as it was, with no temporary file behind in either case. ReadWholeFile is checked
 * alongside it, both on the files just written and for telling a missing file from one that cannot
 * be read. Each test works in its own temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/AtomicFile.h"
#include "support/Pty.h"

namespace h8::settings {
namespace {

namespace fs = std::filesystem;

// Names in the folder other than the ones listed: left-over temporary files.
std::vector<std::string> OtherFiles(const fs::path& dir, const std::string& keep) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name != keep) names.push_back(name);
    }
    return names;
}

struct ReplaceCase {
    const char* name;
    const char* before;  // nullptr: no file yet
    // A std::string because the BinaryBytes case starts with a NUL. It is built with an explicit
    // length of 5, as a plain C string would end before its first byte.
    std::string after;
};

class ReplaceFileContentsTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFileContentsTest, LeavesExactlyTheNewBytesAndNoTemporaryFile) {
    const ReplaceCase& c = GetParam();
    test::TempDir dir;
    const fs::path file = fs::path(dir.Path()) / "Mon0.ini";
    if (c.before != nullptr) test::WriteFileBytes(file.string(), c.before);

    std::string error;
    ASSERT_TRUE(ReplaceFileContents(file, c.after, error)) << error;
    // Read with the test helper first, so a fault shared by the two functions under test cannot
    // hide. The Shorter case would show a leftover tail if old bytes survived.
    EXPECT_EQ(test::ReadFileBytes(file.string()), c.after);
    EXPECT_TRUE(OtherFiles(dir.Path(), "Mon0.ini").empty());

    const FileBytes read = ReadWholeFile(file);
    EXPECT_EQ(read.status, FileBytes::Status::Ok);
    EXPECT_EQ(read.bytes, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFileContentsTest,
    ::testing::Values(ReplaceCase{"FirstWrite", nullptr, "[COM]\r\nCOMPORT= 0\r\n"},
                      ReplaceCase{"Longer", "[SET]\r\n", "[SET]\r\nTs= 200\r\nPs= 1.5\r\n"},
                      ReplaceCase{"Shorter", "[SET]\r\nTs= 200\r\nPs= 1.5\r\n", "[SET]\r\n"},
                      ReplaceCase{"Emptied", "[SET]\r\n", ""},
                      ReplaceCase{"BinaryBytes", "x", std::string("\0\x1a\xff\r\n", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadWholeFileTest, AMissingFileIsMissingAFolderIsFailed) {
    test::TempDir dir;
    EXPECT_EQ(ReadWholeFile(fs::path(dir.Path()) / "none.ini").status, FileBytes::Status::Missing);
    // The folder exists, so the status must differ from Missing, and the error text must say
    // something.
    const FileBytes folder = ReadWholeFile(dir.Path());
    EXPECT_EQ(folder.status, FileBytes::Status::Failed);
    EXPECT_FALSE(folder.error.empty());
}

TEST(ReplaceFileContentsTest, AFolderThatDoesNotExistFailsAndCreatesNothing) {
    test::TempDir dir;
    // The parent folder is left out on purpose; the listing below would show it if the write had
    // created it.
    const fs::path file = fs::path(dir.Path()) / "missing" / "Mon0.ini";
    std::string error;
    EXPECT_FALSE(ReplaceFileContents(file, "[COM]\r\n", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(OtherFiles(dir.Path(), "").empty());
}

TEST(ReplaceFileContentsTest, AFolderInThePlaceOfTheFileStaysAndNoTemporaryFileIsLeft) {
    test::TempDir dir;
    const fs::path file = fs::path(dir.Path()) / "Mon0.ini";
    // A folder takes the target's name, so the replacement has to fail at a path that exists.
    fs::create_directory(file);
    std::string error;
    EXPECT_FALSE(ReplaceFileContents(file, "[COM]\r\n", error));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_TRUE(OtherFiles(dir.Path(), "Mon0.ini").empty());
}

}  // namespace
}  // namespace h8::settings
