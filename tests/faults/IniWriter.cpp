// Writes two sets of values into a settings file, one key after the other,
// for ever, so that a test can kill it at any moment of a write.
//
//   h8_fault_ini_writer FILE SECTION KEY=A|B [KEY=A|B ...]
//
// Round n writes the A value of every key when n is even, the B value when
// it is odd.  The file must already hold the A values.

#include <cstdio>
#include <string>
#include <vector>

#include "settings/IniFile.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE SECTION KEY=A|B...\n", argv[0]);
        return 2;
    }
    struct Key {
        std::string name, a, b;
    };
    std::vector<Key> keys;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        const auto bar = arg.find('|', eq == std::string::npos ? 0 : eq);
        if (eq == std::string::npos || bar == std::string::npos) return 2;
        keys.push_back({arg.substr(0, eq), arg.substr(eq + 1, bar - eq - 1), arg.substr(bar + 1)});
    }
    const h8::settings::IniFile ini(argv[1]);
    const std::string section = argv[2];
    for (unsigned long round = 1;; ++round) {
        for (const Key& k : keys) ini.PutIniString(section, k.name, round % 2 ? k.b : k.a);
    }
}
