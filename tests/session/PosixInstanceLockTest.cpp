#include <gtest/gtest.h>
#include <sys/wait.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>

#include "session/InstanceLock.h"
#include "support/Pty.h"

namespace h8::session {
namespace {

TEST(InstanceLock, TheSameFolderNamedDifferentlyIsOneFolder) {
    test::TempDir a;
    EXPECT_EQ(InstanceLock::LockPath(a.Path()), InstanceLock::LockPath(a.Path() + "/./"));
}

// The lock is a file of the folder: another runtime folder (cron, su) or
// none at all meets the same lock.
TEST(InstanceLock, TheFoldersOwnFileWhateverTheRuntimeFolder) {
    test::TempDir a, runtime;
    EXPECT_EQ(InstanceLock::LockPath(a.Path()),
              std::filesystem::path(a.Path()) / InstanceLock::kLockFileName);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    InstanceLock first;
    ASSERT_TRUE(first.TryAcquire(a.Path()));
    EXPECT_TRUE(std::filesystem::exists(InstanceLock::LockPath(a.Path())));
    for (const char* other : {"", "relative", "/tmp"}) {
        ::setenv("XDG_RUNTIME_DIR", other, 1);
        InstanceLock second;
        EXPECT_FALSE(second.TryAcquire(a.Path())) << other;
    }
    ::unsetenv("XDG_RUNTIME_DIR");
    InstanceLock unset;
    EXPECT_FALSE(unset.TryAcquire(a.Path()));
    if (old) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }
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
