/*
 * Checks that one InstanceLock at a time can hold a folder. TryAcquire answers false while another
 * object holds the same folder, and Release lets the next one in. LockPath turns the folder into
 * the lock's name, so different spellings must give equal names, or two holders could share one
 * folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "session/InstanceLock.h"
#include "support/Pty.h"

namespace h8::session {
namespace {

TEST(InstanceLock, SecondHolderOfTheSameFolderIsRefusedOtherFoldersAreNot) {
    test::TempDir a, b;
    InstanceLock first, second, other;
    ASSERT_TRUE(first.TryAcquire(a.Path()));
    EXPECT_FALSE(second.TryAcquire(a.Path()));
    EXPECT_TRUE(other.TryAcquire(b.Path()));
    first.Release();
    EXPECT_TRUE(second.TryAcquire(a.Path()));
}

// Windows folder names ignore letter case and the kind of slash.
TEST(InstanceLock, TheSameFolderSpelledDifferentlyIsOneFolder) {
    test::TempDir a;
    std::string upper = a.Path();
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    std::string backslashed = a.Path();
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    EXPECT_EQ(InstanceLock::LockPath(a.Path()), InstanceLock::LockPath(upper));
    EXPECT_EQ(InstanceLock::LockPath(a.Path()), InstanceLock::LockPath(backslashed + "\\"));
    // The "/./" names the folder itself, so it must drop out of the name.
    EXPECT_EQ(InstanceLock::LockPath(a.Path()), InstanceLock::LockPath(a.Path() + "/./"));

    InstanceLock first, second;
    ASSERT_TRUE(first.TryAcquire(a.Path()));
    EXPECT_FALSE(second.TryAcquire(upper));
}

TEST(InstanceLock, TheNameIsAKernelObjectOfTheSession) {
    test::TempDir a;
    const std::string name = InstanceLock::LockPath(a.Path()).string();
    EXPECT_EQ(name.rfind("Local\\h8monitor-S-", 0), 0u) << name;
    // Only the namespace's backslash: the rest must be one object name.
    EXPECT_EQ(std::count(name.begin(), name.end(), '\\'), 1) << name;
}

}  // namespace
}  // namespace h8::session
