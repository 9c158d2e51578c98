// The Linux rule on real files: their mode set with chmod.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>

#include "publish/MqttClient.h"
#include "publish/PasswordFile.h"
#include "support/NotAFile.h"

namespace h8::publish {
namespace {

class PasswordFileRead : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& content, mode_t mode) {
        const std::string path = dir_.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path, std::ios::binary) << content;
        ::chmod(path.c_str(), mode);
        return path;
    }
    QTemporaryDir dir_;
};

TEST_F(PasswordFileRead, FirstLineOfAPrivateFile) {
    struct Case {
        const char* content;
        const char* password;
    } cases[] = {
        {"s3cret", "s3cret"},
        {"s3cret\n", "s3cret"},
        {"s3cret\r\nsecond line\n", "s3cret"},
        {" with blanks \n", " with blanks "},
    };
    int n = 0;
    for (const Case& c : cases) {
        const auto result = ReadPasswordFile(Write("pw" + std::to_string(n++), c.content, 0600));
        ASSERT_TRUE(result.password) << result.error;
        EXPECT_EQ(*result.password, c.password);
    }
}

TEST_F(PasswordFileRead, RefusedFilesGiveNoPassword) {
    struct Case {
        std::string path;
        const char* mentions;
    } cases[] = {
        {Write("world", "s3cret\n", 0644), "mode 0644"},
        {Write("group", "s3cret\n", 0640), "mode 0640"},
        {Write("empty", "", 0600), "no password"},
        {Write("emptyline", "\nsecond\n", 0600), "no password"},
        {dir_.filePath("missing").toStdString(), "cannot be opened"},
        {dir_.path().toStdString(), "not a plain file"},
    };
    for (const Case& c : cases) {
        const auto result = ReadPasswordFile(c.path);
        EXPECT_FALSE(result.password) << c.path;
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(c.path), std::string::npos) << result.error;
    }
}

// A FIFO, a device or a socket where a file of the publisher should be is
// refused at once: read plainly, the FIFO holds the caller (for the CA file
// the publishing thread, and the way out that waits for it) for good.
class NotAFilePublisher : public ::testing::TestWithParam<test::NotAFileKind> {
  protected:
    void SetUp() override { ::alarm(30); }  // a wait ends the run, not hangs it
    void TearDown() override { ::alarm(0); }
    QTemporaryDir dir_;
    std::string path_ = dir_.filePath("thing").toStdString();
};

TEST_P(NotAFilePublisher, PasswordFileIsRefused) {
    test::NotAFileInPlace thing(path_, GetParam());
    ASSERT_TRUE(thing.Ok());
    const auto result = ReadPasswordFile(path_);
    EXPECT_FALSE(result.password);
    EXPECT_NE(result.error.find(path_ + " is not a plain file"), std::string::npos) << result.error;
}

TEST_P(NotAFilePublisher, CaFileIsRefusedBeforeThePublishingThreadStarts) {
    test::NotAFileInPlace thing(path_, GetParam());
    ASSERT_TRUE(thing.Ok());
    MqttSettings settings;
    settings.host = "127.0.0.1";
    settings.port = 1;
    settings.topic = "h8test";
    settings.caFile = path_;
    MqttClient client(settings, std::nullopt, {});
    EXPECT_EQ(client.Start(),
              "MQTT publishing is off: the CA file " + path_ + " is not a plain file");
    client.Stop();
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFilePublisher, ::testing::ValuesIn(test::kEveryNotAFileKind),
                         [](const auto& info) { return std::string(test::KindName(info.param)); });

}  // namespace
}  // namespace h8::publish
