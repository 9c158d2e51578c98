// The window position's way through the program: a value of [FORM] read as a
// 32-bit integer, held in single precision, placed at the nearest pixel, and
// written back as that pixel's twips in single precision.  Nothing on the way
// may overflow (the sanitizers stop at the first undefined behaviour); the
// pixel lies within half a pixel of the stored twips, the value written back
// is that pixel's twips rounded once, and its text reads as that number.
//
// Input: the first 4 bytes are one stored value as it stands, so that the
// ends of the range come at once; the rest is a settings file whose PIDLeft
// is read as the program reads it.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "look/Twips.h"
#include "settings/IniFile.h"
#include "settings/Mon0Ini.h"
#include "settings/NumberText.h"
#include "settings/ProfileText.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

void CheckPosition(std::int32_t read) {
    const auto stored = static_cast<float>(read);
    const int pixels = h8::look::PixelsFromTwips(stored);
    const double exact = h8::look::TwipsFromPixels(pixels);
    Check(std::fabs(exact - static_cast<double>(stored)) <= 7.5);

    const auto back = static_cast<float>(exact);
    Check(std::fabs(static_cast<double>(back) - exact) <= std::ldexp(std::fabs(exact), -24));
    Check(!(back < 0 && stored > 0) && !(back > 0 && stored < 0));

    // Seven significant digits of the number, as the file holds it.
    const std::string text = h8::settings::NumberText(back);
    char* end = nullptr;
    const double again = std::strtod(text.c_str(), &end);
    Check(end != text.c_str() && *end == '\0');
    Check(std::fabs(again - static_cast<double>(back)) <=
          5e-7 * std::fabs(static_cast<double>(back)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace keys = h8::settings::keys;
    if (size >= 4) {
        std::int32_t direct = 0;
        std::memcpy(&direct, data, sizeof direct);
        CheckPosition(direct);
    }
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> value =
        h8::settings::ReadValue(file, keys::kForm, keys::kPidLeft);
    // An empty value counts as missing, as the program reads it.
    CheckPosition(value && !value->empty() ? h8::settings::ParseProfileInt(*value)
                                           : keys::kPositionDefault);
    return 0;
}
