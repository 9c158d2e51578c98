#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <filesystem>
#include <string>

#include "session/InstanceLock.h"
#include "support/Pty.h"

namespace h8::session {
namespace {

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
    EXPECT_EQ(InstanceLock::LockPath(a.Path()), InstanceLock::LockPath(a.Path() + "/./"));

    InstanceLock first, second;
    ASSERT_TRUE(first.TryAcquire(a.Path()));
    EXPECT_FALSE(second.TryAcquire(upper));
}

// The folder's own file, whatever session or user starts the copy; it goes
// with its holder, so nothing is left in the folder after the program.
TEST(InstanceLock, TheLockIsAFileOfTheFolderGoneWithItsHolder) {
    test::TempDir a;
    const std::filesystem::path file = InstanceLock::LockPath(a.Path());
    EXPECT_TRUE(std::filesystem::equivalent(file.parent_path(), a.Path())) << file.string();
    EXPECT_EQ(file.filename(), InstanceLock::kLockFileName);
    InstanceLock lock;
    ASSERT_TRUE(lock.TryAcquire(a.Path()));
    EXPECT_TRUE(std::filesystem::exists(file));
    lock.Release();
    EXPECT_FALSE(std::filesystem::exists(file));
    const std::string name = InstanceLock::FallbackLockPath(a.Path()).string();
    EXPECT_EQ(name.rfind("Local\\h8monitor-S-", 0), 0u) << name;
}

// What the installer and the uninstaller look for, spelled as they spell
// it from the folder alone: "Local\h8monitor-running-", the folder in lower
// case with "/" for "\".  Held while the lock is, gone with it.
TEST(InstanceLock, ARunningMarkNamedAfterTheFolderWhileHeld) {
    test::TempDir a;
    std::wstring folder = std::filesystem::weakly_canonical(a.Path()).wstring();
    std::transform(folder.begin(), folder.end(), folder.begin(), [](wchar_t c) {
        return c == L'\\' ? L'/' : static_cast<wchar_t>(std::towlower(c));
    });
    const std::wstring name = L"Local\\h8monitor-running-" + folder;
    auto marked = [&name] {
        HANDLE h = ::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
        if (h == nullptr) return false;
        ::CloseHandle(h);
        return true;
    };
    EXPECT_FALSE(marked());
    InstanceLock lock, refused;
    ASSERT_TRUE(lock.TryAcquire(a.Path()));
    EXPECT_TRUE(marked()) << std::string(name.begin(), name.end());
    EXPECT_FALSE(refused.TryAcquire(a.Path()));
    refused.Release();
    EXPECT_TRUE(marked()) << "a refused second start leaves the mark";
    lock.Release();
    EXPECT_FALSE(marked());
}

}  // namespace
}  // namespace h8::session
