#include <cstdio>

#include "app/ConsoleText.h"

namespace h8::app {

bool ShowCommandLineText(const std::string& text, int& /*argc*/, char** /*argv*/) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0;
}

void ShowCommandLineError(const std::string& text, int& /*argc*/, char** /*argv*/) {
    std::fputs(text.c_str(), stderr);
}

}  // namespace h8::app
