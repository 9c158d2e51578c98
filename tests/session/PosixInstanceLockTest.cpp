#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "session/InstanceLock.h"
#include "support/Pty.h"

namespace h8::session {
namespace {

TEST(InstanceLock, TheSameFolderNamedDifferentlyIsOneFolder) {
    test::TempDir a;
    EXPECT_EQ(InstanceLock::LockPath(a.Path()), InstanceLock::LockPath(a.Path() + "/./"));
}

TEST(InstanceLock, AKilledHolderDoesNotBlockTheNextStart) {
    test::TempDir a;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InstanceLock held;
        const char ok = held.TryAcquire(a.Path()) ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    InstanceLock mine;
    EXPECT_FALSE(mine.TryAcquire(a.Path()));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(mine.TryAcquire(a.Path()));
    ::close(ready[0]);
    ::close(ready[1]);
}

}  // namespace
}  // namespace h8::session
