#include <gtest/gtest.h>

#include "session/InstanceLock.h"
#include "support/Pty.h"

namespace h8::session {
namespace {

// The same on every platform; what each platform's lock adds is in its own test.
TEST(InstanceLock, SecondHolderOfTheSameFolderIsRefusedOtherFoldersAreNot) {
    test::TempDir a, b;
    InstanceLock first, second, other;
    ASSERT_TRUE(first.TryAcquire(a.Path()));
    EXPECT_FALSE(second.TryAcquire(a.Path()));
    EXPECT_TRUE(other.TryAcquire(b.Path()));
    first.Release();
    EXPECT_TRUE(second.TryAcquire(a.Path()));
}

}  // namespace
}  // namespace h8::session
