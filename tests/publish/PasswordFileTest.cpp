/*
 * Checks the rules for accepting a password file and for reading the password out of its text. The
 * first two tests give facts about a file as plain values, once as Unix mode and owner and once as
 * a Windows access list, so no real file is needed and both sets of rules run on one machine. A
 * refusal is a text that must name the path and the reason; no refusal means the file is accepted.
 */
#include <gtest/gtest.h>

#include "publish/PasswordFile.h"

namespace h8::publish {
namespace {

// One bit for group or others is enough to refuse, even execute alone (0601), while the owner's
// own bits are free (0400 to 0700). With mode 0600 the file is still refused when the two user ids
// differ.
TEST(PasswordFileRefusal, OnlyThisUsersPlainFileWithoutGroupOrOtherBits) {
    struct Case {
        PasswordFileFacts facts;
        const char* mentions;  // nullptr: accepted
    } cases[] = {
        {{true, 0600, 1000, 1000}, nullptr},
        {{true, 0400, 1000, 1000}, nullptr},
        {{true, 0700, 1000, 1000}, nullptr},
        {{true, 0644, 1000, 1000}, "mode 0644"},
        {{true, 0604, 1000, 1000}, "mode 0604"},
        {{true, 0640, 1000, 1000}, "mode 0640"},
        {{true, 0620, 1000, 1000}, "mode 0620"},
        {{true, 0602, 1000, 1000}, "mode 0602"},
        {{true, 0601, 1000, 1000}, "mode 0601"},
        {{true, 0600, 0, 1000}, "another user"},
        {{false, 0600, 1000, 1000}, "not a plain file"},
    };
    for (const Case& c : cases) {
        const auto refusal = PasswordFileRefusal("/home/op/mqtt.pw", c.facts);
        if (!c.mentions) {
            // The text after << is evaluated only when the expectation fails, so an empty refusal
            // is never dereferenced here.
            EXPECT_FALSE(refusal) << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal) << c.mentions;
        EXPECT_NE(refusal->find(c.mentions), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find("/home/op/mqtt.pw"), std::string::npos) << *refusal;
    }
    // Equal ids leave the mode as the only reason, and the message must then offer the command
    // that cures it, with the path filled in.
    const auto open = PasswordFileRefusal("/p", {true, 0644, 7, 7});
    ASSERT_TRUE(open);
    EXPECT_NE(open->find("chmod 600 /p"), std::string::npos) << *open;
}

// What others may do is judged by the bits granted: 0x0012'0080 is kRead without 0x0009 and
// passes, kRead itself does not, and a single bit such as 0x0004 is enough to refuse.
// Administrators may own the file, but System may not, though it may have access. A file without
// an access list is refused.
TEST(AclRefusal, OnlyThisUserSystemAndAdministratorsMayHaveAccess) {
    using Who = AclFacts::Who;
    constexpr std::uint32_t kRead = 0x0012'0089;  // FILE_GENERIC_READ
    constexpr std::uint32_t kAll = 0x001F'01FF;   // FILE_ALL_ACCESS
    const AclFacts::Entry me{Who::ThisUser, "", kAll};
    const AclFacts::Entry system{Who::System, "", kAll};
    const AclFacts::Entry admins{Who::Administrators, "", kAll};
    struct Case {
        AclFacts facts;
        const char* mentions;  // nullptr: accepted
    } cases[] = {
        {{true, true, Who::ThisUser, "PC\\op", {me}}, nullptr},
        {{true, true, Who::ThisUser, "PC\\op", {me, system, admins}}, nullptr},
        {{true, true, Who::Administrators, "BUILTIN\\Administrators", {me, admins}}, nullptr},
        // Reading the attributes or the access list, or waiting on the file,
        // gives nothing away.
        {{true, true, Who::ThisUser, "PC\\op", {me, {Who::Other, "\\Everyone", 0x0012'0080}}},
         nullptr},
        {{true, true, Who::ThisUser, "PC\\op", {me, {Who::Other, "\\Everyone", kRead}}},
         "(\\Everyone may)"},
        {{true, true, Who::ThisUser, "PC\\op", {me, {Who::Other, "BUILTIN\\Users", 0x0004}}},
         "(BUILTIN\\Users may)"},
        {{true,
          true,
          Who::ThisUser,
          "PC\\op",
          {me, system, {Who::Other, "NT AUTHORITY\\Authenticated Users", 0x8000'0000}}},
         "Authenticated Users may"},
        {{true, true, Who::ThisUser, "PC\\op", {me, {Who::Other, "PC\\guest", 0x0004'0000}}},
         "PC\\guest may"},
        {{true, false, Who::ThisUser, "PC\\op", {}}, "no access list"},
        {{true, true, Who::Other, "PC\\other", {me}}, "belongs to another user (PC\\other)"},
        {{true, true, Who::System, "NT AUTHORITY\\SYSTEM", {me}}, "belongs to another user"},
        {{false, true, Who::ThisUser, "PC\\op", {me}}, "not a plain file"},
    };
    const std::string path = "C:\\Users\\op\\mqtt.pw";
    for (const Case& c : cases) {
        const auto refusal = AclRefusal(path, c.facts);
        if (!c.mentions) {
            EXPECT_FALSE(refusal) << *refusal;
            continue;
        }
        ASSERT_TRUE(refusal) << c.mentions;
        EXPECT_NE(refusal->find(c.mentions), std::string::npos) << *refusal;
        EXPECT_NE(refusal->find(path), std::string::npos) << *refusal;
    }
    // The path stands in quotes in the suggested command, so that one with blanks stays a single
    // argument.
    const auto open =
        AclRefusal(path, {true, true, Who::ThisUser, "", {{Who::Other, "\\Everyone", kRead}}});
    ASSERT_TRUE(open);
    EXPECT_NE(open->find("icacls \"" + path + "\" /inheritance:r /grant:r \"%USERNAME%:F\""),
              std::string::npos)
        << *open;
}

// Only the line end is cut, as LF or CR LF; blanks belong to the password. The limit counts the
// password alone: kMaxPasswordBytes characters and a newline pass, one character more is refused.
// An empty first line is refused even if a second follows.
TEST(PasswordFromText, FirstLineWithoutItsEnd) {
    const std::string longest(kMaxPasswordBytes, 'x');
    struct Case {
        std::string text;
        std::string password;  // empty: refused, saying `mentions`
        const char* mentions;
    } cases[] = {
        {"s3cret", "s3cret", ""},
        {"s3cret\n", "s3cret", ""},
        {"s3cret\r\nsecond line\n", "s3cret", ""},
        {" with blanks \n", " with blanks ", ""},
        {longest + "\n", longest, ""},
        {"", "", "no password"},
        {"\nsecond\n", "", "no password"},
        {longest + "x", "", "too long"},
    };
    for (const Case& c : cases) {
        const auto result = PasswordFromText("/p", c.text);
        // The expected password picks the branch: with one, the result must equal it; without,
        // there must be no password and the error must give the reason and the path.
        if (!c.password.empty()) {
            ASSERT_TRUE(result.password) << result.error;
            EXPECT_EQ(*result.password, c.password);
        } else {
            EXPECT_FALSE(result.password) << c.text;
            EXPECT_NE(result.error.find(c.mentions), std::string::npos) << result.error;
            EXPECT_NE(result.error.find("/p"), std::string::npos) << result.error;
        }
    }
}

}  // namespace
}  // namespace h8::publish
