#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace h8::platform {

// Every diagnostic line the program writes begins with this, whoever writes
// it, so a reader of stderr (or of a log that collects it) can tell ours.
inline constexpr std::string_view kDiagnosticPrefix = "h8monitor: ";

// `text` as one diagnostic line: the prefix, the text, a newline.
std::string DiagnosticLine(std::string_view text);

// The one way out for diagnostics: `text` (whole lines, each already ended
// by a newline) handed to the writer, stderr unless replaced.  Called on
// any thread; the writer gets each call's text whole.
void WriteDiagnostics(std::string_view text);

// One line through WriteDiagnostics, with the prefix.
inline void Diagnose(std::string_view text) {
    WriteDiagnostics(DiagnosticLine(text));
}

// Replaces the writer (a null one restores stderr) and returns the one it
// replaced.  For a program that sends its diagnostics elsewhere, and for
// tests that read them.
using DiagnosticWriter = std::function<void(std::string_view text)>;
DiagnosticWriter SetDiagnosticWriter(DiagnosticWriter writer);

}  // namespace h8::platform
