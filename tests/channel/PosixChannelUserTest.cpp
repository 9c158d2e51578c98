// Only the user who runs the monitor reaches its channel.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstring>

#include "channel/ChannelServer.h"
#include "support/Pty.h"

namespace h8::channel {
namespace {

class PosixChannelUserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen(dir.Path()));
        path = server.ServerPath().toStdString();
    }
    test::TempDir dir;
    ChannelServer server{[](int, const Request&) { return Reply{}; }, [](int) {}};
    std::string path;
};

TEST_F(PosixChannelUserTest, TheSocketIsTheOwnersAloneInTheOwnersFolder) {
    struct stat socket {};
    ASSERT_EQ(::stat(path.c_str(), &socket), 0) << path;
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));
    EXPECT_EQ(socket.st_uid, ::getuid());
    EXPECT_EQ(socket.st_mode & 0077, 0u) << std::oct << socket.st_mode;
    const std::string folder = path.substr(0, path.rfind('/'));
    struct stat runtime {};
    ASSERT_EQ(::stat(folder.c_str(), &runtime), 0);
    EXPECT_EQ(runtime.st_uid, ::getuid());
    EXPECT_EQ(runtime.st_mode & 0077, 0u) << folder;
}

// Drops to another user in a child process, which tries to connect.
TEST_F(PosixChannelUserTest, AnotherUsersConnectionIsRefused) {
    if (::getuid() != 0) GTEST_SKIP() << "dropping to another user needs root";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        const int connected =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::_exit(connected == 0 ? 1 : (errno == EACCES || errno == EPERM ? 0 : 3));
    }
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) QCoreApplication::processEvents();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: connected, 2: could not drop, 3: another error";
    EXPECT_EQ(server.ConnectionCount(), 0);
}

}  // namespace
}  // namespace h8::channel
