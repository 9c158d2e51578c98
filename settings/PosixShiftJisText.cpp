#include <iconv.h>

#include "settings/ShiftJisText.h"

namespace h8::settings {

// glibc's CP932 is Microsoft's table (0x8160 is U+FF5E, not the JIS wave
// dash), which is what the files of a Japanese Windows hold.
bool AppendCodePage932(std::string_view character, std::string& utf8) {
    const iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char in[2] = {};
    char out[8] = {};
    const std::size_t inSize = character.size() < sizeof in ? character.size() : sizeof in;
    character.copy(in, inSize);
    char* inPos = in;
    char* outPos = out;
    std::size_t inLeft = inSize;
    std::size_t outLeft = sizeof out;
    const std::size_t r = ::iconv(cd, &inPos, &inLeft, &outPos, &outLeft);
    ::iconv_close(cd);
    if (r == static_cast<std::size_t>(-1) || inLeft != 0) return false;
    utf8.append(out, static_cast<std::size_t>(outPos - out));
    return true;
}

}  // namespace h8::settings
