#pragma once

#include <QString>

namespace h8::app {

// A box captioned as every other box of the program, with `text` in the
// program's fixed-pitch face, its lines as they are (the help's columns
// stay columns): wide enough for the longest line and as tall as the text,
// within the screen (the rest scrolls).  Needs a QApplication; returns once
// the box is answered.
void ShowCommandLineBox(const QString& text);

}  // namespace h8::app
