/*
 * Decides from facts already gathered whether a password file may be used, and cuts the password
 * out of its text. The two rule functions touch no file: a platform reader fills in the facts,
 * asks its rule, and passes the text to PasswordFromText once the rule returned nullopt. Refusals
 * are worded through PasswordFileRefused, so the operator sees the same opening whatever the
 * cause.
 */
#include "publish/PasswordFile.h"

#include <cstdio>

namespace h8::publish {
namespace {

// The mask leaves at most four octal digits, so the text fits the buffer; mode 0644 gives "0644".
std::string OctalMode(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777u);
    return text;
}

// Rights that are no harm in other hands: reading the attributes and the
// access list, and waiting on the handle.
constexpr std::uint32_t kHarmlessRights = 0x0080 /* FILE_READ_ATTRIBUTES */ |
                                          0x0002'0000 /* READ_CONTROL */ |
                                          0x0010'0000 /* SYNCHRONIZE */;

std::string IcaclsHint(const std::string& path) {
    return "make it readable by you only: icacls \"" + path +
           "\" /inheritance:r /grant:r \"%USERNAME%:F\"";
}

}  // namespace

std::string PasswordFileRefused(const std::string& path, const std::string& why) {
    return "MQTT publishing is off: the password file " + path + " " + why;
}

std::optional<std::string> PasswordFileRefusal(const std::string& path,
                                               const PasswordFileFacts& facts) {
    if (!facts.regularFile) return PasswordFileRefused(path, "is not a plain file");
    if (facts.owner != facts.user) {
        return PasswordFileRefused(path, "belongs to another user (uid " +
                                             std::to_string(facts.owner) +
                                             "); it must be your own file, readable by you only");
    }
    // The mask covers the group's and the others' bits: 0640 leaves 040 and is refused, while
    // 0600, 0400 and 0700 leave 0 and pass.
    if ((facts.mode & 077u) != 0) {
        return PasswordFileRefused(path, "can be read or changed by others (mode " +
                                             OctalMode(facts.mode) +
                                             "); make it readable by you only: chmod 600 " + path);
    }
    return std::nullopt;
}

std::optional<std::string> AclRefusal(const std::string& path, const AclFacts& facts) {
    using Who = AclFacts::Who;
    if (!facts.regularFile) return PasswordFileRefused(path, "is not a plain file");
    if (facts.owner != Who::ThisUser && facts.owner != Who::Administrators) {
        return PasswordFileRefused(path, "belongs to another user (" + facts.ownerName +
                                             "); it must be your own file, readable by you only");
    }
    if (!facts.hasAcl) {
        return PasswordFileRefused(
            path, "has no access list, so everyone may read or change it; " + IcaclsHint(path));
    }
    for (const AclFacts::Entry& e : facts.allows) {
        // An entry for another account passes if nothing remains beyond the harmless bits:
        // 0x00120080 leaves 0, but 0x00120089 leaves 0x9, which includes reading the data, and
        // refuses the file.
        if (e.who != Who::Other || (e.rights & ~kHarmlessRights) == 0) continue;
        return PasswordFileRefused(
            path, "can be read or changed by others (" + e.name + " may); " + IcaclsHint(path));
    }
    return std::nullopt;
}

// Cuts at the first CR or LF, so "abc\r\ndef" gives "abc" and a file starting with a line break
// counts as empty. Spaces are kept as part of the password.
PasswordResult PasswordFromText(const std::string& path, std::string text) {
    const auto end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    if (text.empty())
        return {std::nullopt, PasswordFileRefused(path, "holds no password on its first line")};
    if (text.size() > kMaxPasswordBytes)
        return {std::nullopt,
                PasswordFileRefused(path, "holds a first line too long for a password")};
    return {std::move(text), {}};
}

}  // namespace h8::publish
