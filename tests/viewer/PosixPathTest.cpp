#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "RecordText.h"
#include "support/Pty.h"
#include "viewer/Export.h"
#include "viewer/ViewerCommandLine.h"
#include "viewer/ViewerWindow.h"

// File names that are bytes rather than UTF-8, as a POSIX system has them.
namespace h8::viewer {
namespace {

namespace fs = std::filesystem;

std::string SmallRecord() {
    test::RecordText t;
    t.Start(0).Frame(100, 100, 200).Set(200, 50, 1, 0, 0);
    for (int k = 1; k <= 20; ++k) t.Frame(250 * k, 100 + 10 * k, 200);
    return t.Text();
}

class ExportPngNotUtf8 : public ::testing::Test {
  protected:
    test::TempDir dir_;
    std::ostringstream err_;
};

// A folder whose name is not UTF-8 is written to as any other.
TEST_F(ExportPngNotUtf8, AFolderNameThatIsNotUtf8IsWrittenTo) {
    const fs::path folder = fs::path(dir_.Path()) / fs::path(std::string("\x83\x8c\xff"));
    fs::create_directory(folder);
    const fs::path record = folder / "ddd.csv";
    test::WriteFileBytes(record.string(), SmallRecord());
    const fs::path out = folder / fs::path(std::string("\xe9.png"));
    EXPECT_EQ(ExportRecordPng(out, record, 320, 0, err_), 0) << err_.str();
    EXPECT_EQ(test::ReadFileBytes(out.string()).substr(0, 4), "\x89PNG");
}

// An argument's bytes stay the path's, and its name is shown without
// throwing.
TEST(PathOfArgumentNotUtf8, KeepsTheBytesAndShowsThemLossily) {
    const std::string text = "\x83\x8c\xff/d\xe9.csv";
    const fs::path path = PathOfArgument(text);
    EXPECT_EQ(path.native(), text);
    const std::string shown = PathUtf8(path);
    EXPECT_NE(shown.find("\xEF\xBF\xBD"), std::string::npos) << "U+FFFD where bytes are not UTF-8";
    EXPECT_NE(shown.find(".csv"), std::string::npos);
}

// The window opens a record in such a folder, waits for one not there yet,
// and names both without ending the program.
TEST_F(ExportPngNotUtf8, TheWindowOpensAndWaitsInAFolderThatIsNotUtf8) {
    const fs::path folder = fs::path(dir_.Path()) / fs::path(std::string("\x83\x8c\xff"));
    fs::create_directory(folder);
    test::WriteFileBytes((folder / "ddd.csv").string(), SmallRecord());
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(window.OpenFile(folder / "ddd.csv"));
    EXPECT_EQ(window.Source().Data().FrameCount(), 21u);
    EXPECT_TRUE(window.NoticeText().isEmpty()) << window.NoticeText().toStdString();
    EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral("ddd.csv")));
    ViewerWindow waiting;
    waiting.show();
    EXPECT_FALSE(waiting.OpenFile(folder / fs::path(std::string("n\xe9w.csv"))));
    EXPECT_NE(waiting.NoticeText().indexOf(QStringLiteral("待っています")), -1);
}

}  // namespace
}  // namespace h8::viewer
