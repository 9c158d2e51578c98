#pragma once

#include <optional>
#include <string>

namespace h8::publish {

// What the check needs to know about an opened password file.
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

struct PasswordResult {
    std::optional<std::string> password;
    std::string error;  // why not, for the operator
};

// The first line of the file (without its line end), after the checks
// above made on the open file itself.
PasswordResult ReadPasswordFile(const std::string& path);

}  // namespace h8::publish
