// The Windows rule on real files: their access lists set through the
// security API, as icacls or the Explorer's security page would.
#include <windows.h>
#include <gtest/gtest.h>
// After windows.h.
#include <aclapi.h>

#include <QTemporaryDir>
#include <fstream>
#include <iostream>
#include <vector>

#include "publish/PasswordFile.h"

namespace h8::publish {
namespace {

// The first GetTokenInformation call has no buffer and only reports the size needed; the second
// fills it. The SID lies inside that buffer, so its bytes are copied out to outlive it.
std::vector<unsigned char> ThisUser() {
    HANDLE token = nullptr;
    EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    EXPECT_TRUE(::GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    ::CloseHandle(token);
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const unsigned char*>(sid);
    return {bytes, bytes + ::GetLengthSid(sid)};
}

// Starts with the largest size a SID can have and shrinks to the size the call reports, so the
// vector holds the SID's own bytes and no padding.
std::vector<unsigned char> WellKnown(WELL_KNOWN_SID_TYPE type) {
    std::vector<unsigned char> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(::CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    return sid;
}

// Whether the access list of the file at `path` holds an allowing entry
// for `sid`.  Wine keeps a file's access list in its Unix mode bits, so an
// entry for a group (Users, Authenticated Users) does not stay.
bool Holds(const std::string& path, const std::vector<unsigned char>& sid) {
    // dacl points into the memory of sd, so only sd is freed at the end, and dacl must not be used
    // after that.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const std::wstring wide = QString::fromStdString(path).toStdWString();
    if (::GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return false;
    bool found = false;
    ACL_SIZE_INFORMATION size{};
    if (dacl && ::GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
        for (DWORD i = 0; i < size.AceCount && !found; ++i) {
            void* ace = nullptr;
            if (!::GetAce(dacl, i, &ace)) continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            // The type is compared first, because only an entry of this type is known to have its
            // SID at SidStart. Denying entries therefore never count as found.
            found = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                    ::EqualSid(&allowed->SidStart, const_cast<unsigned char*>(sid.data()));
        }
    }
    ::LocalFree(sd);
    return found;
}

struct Grant {
    std::vector<unsigned char> sid;
    DWORD rights;
};

class WinPasswordFile : public ::testing::Test {
  protected:
    // A file holding `content` whose access list is exactly `grants`,
    // nothing inherited from the folder.
    std::string Write(const QString& name, const std::string& content, std::vector<Grant> grants) {
        const QString path = dir_.filePath(name);
        // The file is created by its wide path, so a Japanese name survives whatever the code page
        // is. The returned path is the same name in UTF-8.
        const std::wstring wide = path.toStdWString();
        std::ofstream(wide.c_str(), std::ios::binary) << content;
        std::vector<EXPLICIT_ACCESS_W> entries;
        // By reference, not by copy: each entry keeps only a pointer to the SID bytes, which must
        // stay alive until SetEntriesInAclW has built the list.
        for (Grant& g : grants) {
            EXPLICIT_ACCESS_W e{};
            e.grfAccessPermissions = g.rights;
            e.grfAccessMode = SET_ACCESS;
            e.grfInheritance = NO_INHERITANCE;
            e.Trustee.TrusteeForm = TRUSTEE_IS_SID;
            e.Trustee.ptstrName = reinterpret_cast<LPWSTR>(g.sid.data());
            entries.push_back(e);
        }
        PACL acl = nullptr;
        EXPECT_EQ(
            ::SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), nullptr, &acl),
            ERROR_SUCCESS);
        // The PROTECTED flag cuts off inheritance. Without it the temporary folder's own entries
        // would be added to the list, and a file meant to be private could be open to others.
        EXPECT_EQ(
            ::SetNamedSecurityInfoW(const_cast<wchar_t*>(wide.c_str()), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr),
            ERROR_SUCCESS);
        ::LocalFree(acl);
        return path.toStdString();
    }
    QTemporaryDir dir_;
    // The current user has full access in the lists these tests set, so the test can still read
    // the file and the folder can be removed afterwards.
    const Grant me_{ThisUser(), FILE_ALL_ACCESS};
};

TEST_F(WinPasswordFile, PrivateFilesGiveTheirFirstLine) {
    const Grant system{WellKnown(WinLocalSystemSid), FILE_ALL_ACCESS};
    const Grant admins{WellKnown(WinBuiltinAdministratorsSid), FILE_ALL_ACCESS};
    // Everyone may see the file's attributes here but not its content, so this entry must not lead
    // to a refusal.
    const Grant everyoneAttributes{WellKnown(WinWorldSid), FILE_READ_ATTRIBUTES | SYNCHRONIZE};
    struct Case {
        QString name;
        std::vector<Grant> grants;
    } cases[] = {
        {"mine", {me_}},
        {"mine-system-admins", {me_, system, admins}},
        {"everyone-sees-attributes", {me_, everyoneAttributes}},
        {QString::fromUtf8("パスワード ファイル"), {me_}},
    };
    for (const Case& c : cases) {
        const auto result = ReadPasswordFile(Write(c.name, "s3cret\r\nsecond\r\n", c.grants));
        ASSERT_TRUE(result.password) << result.error;
        EXPECT_EQ(*result.password, "s3cret");
    }
}

// Reading is not the only right that counts: FILE_WRITE_DATA lets others replace the password, and
// WRITE_DAC lets them grant themselves any access. The current user's own entry is in each list as
// well, so the refusal comes from the second entry.
TEST_F(WinPasswordFile, FilesOthersMayReadOrChangeAreRefused) {
    struct Case {
        WELL_KNOWN_SID_TYPE who;
        DWORD rights;
        const char* mentions;
    } cases[] = {
        {WinWorldSid, FILE_GENERIC_READ, "Everyone may"},
        {WinBuiltinUsersSid, FILE_GENERIC_READ, "Users may"},
        {WinAuthenticatedUserSid, FILE_GENERIC_READ, "Authenticated Users may"},
        {WinWorldSid, FILE_WRITE_DATA, "Everyone may"},
        {WinBuiltinUsersSid, WRITE_DAC, "Users may"},
    };
    int n = 0;
    int checked = 0;
    for (const Case& c : cases) {
        const Grant other{WellKnown(c.who), c.rights};
        const std::string path = Write(QString("open%1").arg(n++), "s3cret\n", {me_, other});
        // Reads the list back before judging the result: if the system dropped the entry, the file
        // really is private and a refusal would be the wrong expectation.
        if (!Holds(path, other.sid)) {
            std::cout << "[   NOTE   ] this system does not keep the entry behind \"" << c.mentions
                      << "\" in a file's access list: that case is left to AclRefusal's\n";
            continue;
        }
        // Two of the five cases are for Everyone, which gives the minimum of 2 checked below;
        // without that minimum the test could pass with every case skipped.
        ++checked;
        const auto result = ReadPasswordFile(path);
        EXPECT_FALSE(result.password) << c.mentions;
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
        EXPECT_NE(result.error.find("can be read or changed by others"), std::string::npos)
            << result.error;
        // The message has to carry an icacls command with the path in quotes, so that a path with
        // blanks stays one argument.
        EXPECT_NE(result.error.find("icacls \"" + path + "\""), std::string::npos) << result.error;
    }
    // Everyone is kept everywhere (under Wine as the others' mode bits).
    EXPECT_GE(checked, 2);
}

TEST_F(WinPasswordFile, WhatIsNoPrivateFileGivesNoPassword) {
    struct Case {
        std::string path;
        const char* mentions;
    } cases[] = {
        {Write("empty", "", {me_}), "no password"},
        {dir_.filePath("missing").toStdString(), "cannot be opened"},
        {dir_.path().toStdString(), "not a plain file"},
    };
    // Each refusal must name both its reason and the path, since the error text is what tells the
    // user which file to mend.
    for (const Case& c : cases) {
        const auto result = ReadPasswordFile(c.path);
        EXPECT_FALSE(result.password) << c.path;
        EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
        EXPECT_NE(result.error.find(c.path), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace h8::publish
