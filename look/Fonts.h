#pragma once

namespace h8::look {

// The window's font names are those of a Japanese Windows desktop; map them
// to the metric-compatible IPA fonts.  Call once after the QApplication exists.
void InstallFontSubstitutions();

// The font names the windows ask for.
inline constexpr const char* kGothic = "ＭＳ ゴシック";
inline constexpr const char* kPGothic = "ＭＳ Ｐゴシック";

}  // namespace h8::look
