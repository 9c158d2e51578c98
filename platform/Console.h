#pragma once

namespace h8::platform {

// A program that prints (--help, --steps) but is a window program on
// Windows, and so gets no console of its own: started from a console
// window, what it prints goes there, unless it was sent elsewhere (a pipe,
// a file).  Either way the bytes go out as written, lines ending as the
// text has them (no CR put before each LF).  Where every program has its
// standard streams, nothing to do.
void UseStartingConsole();

}  // namespace h8::platform
