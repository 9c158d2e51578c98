#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace h8::publish {

// The password file must be this user's own plain file that nobody else may
// read or change.  What that means is the platform's: the permission bits
// on Linux, the access list on Windows.  Both rules are plain functions of
// what the file shows, so that either can be checked anywhere.

// What the Linux rule needs to know about an opened password file.
struct PasswordFileFacts {
    bool regularFile = true;
    unsigned mode = 0600;  // permission bits
    unsigned owner = 0;    // user id of the file
    unsigned user = 0;     // the effective user id of the program
};

// Why the file must not be used, or nullopt when it may: it has to be a
// plain file of this user that no group member and nobody else may read,
// write or run.
std::optional<std::string> PasswordFileRefusal(const std::string& path,
                                               const PasswordFileFacts& facts);

// What the Windows rule needs to know about an opened password file: its
// owner and the entries of its access list that allow something and apply
// to the file itself (not only to what a folder's children inherit).
struct AclFacts {
    enum class Who { ThisUser, System, Administrators, Other };
    struct Entry {
        Who who = Who::Other;
        std::string name;          // the trustee, for the operator
        std::uint32_t rights = 0;  // the access mask allowed
    };
    bool regularFile = true;
    bool hasAcl = true;  // false: no access list, everyone may do everything
    Who owner = Who::ThisUser;
    std::string ownerName;
    std::vector<Entry> allows;
};

// Why the file must not be used, or nullopt when it may: a plain file owned
// by this user (or by the Administrators, who own what an elevated program
// makes), and no entry allowing anyone but this user, SYSTEM or the
// Administrators to read, write, run or re-permit it.  Entries that deny
// are not weighed: an allowing entry for another refuses the file whatever
// denies it too.
std::optional<std::string> AclRefusal(const std::string& path, const AclFacts& facts);

struct PasswordResult {
    std::optional<std::string> password;
    std::string error;  // why not, for the operator
};

// The first line of the file (without its line end), after the checks
// above made on the open file itself.
PasswordResult ReadPasswordFile(const std::string& path);

// What every platform shares: the refusal's words, and the password taken
// from the first line of what was read (at most kMaxPasswordBytes + 1 bytes).
inline constexpr std::size_t kMaxPasswordBytes = 4096;
std::string PasswordFileRefused(const std::string& path, const std::string& why);
PasswordResult PasswordFromText(const std::string& path, std::string text);

}  // namespace h8::publish
