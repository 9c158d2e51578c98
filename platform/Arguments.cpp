#include "platform/Arguments.h"

#include <set>

namespace h8::platform {

ToolkitOption ToolkitOptionOf(const std::string& arg) {
    static const std::set<std::string> withValue = {"-platform",        "-platformpluginpath",
                                                    "-platformtheme",   "-plugin",
                                                    "-qwindowgeometry", "-qwindowicon",
                                                    "-qwindowtitle",    "-display",
                                                    "-geometry",        "-style",
                                                    "-stylesheet",      "-session",
                                                    "-title",           "-name",
                                                    "-visual"};
    static const std::set<std::string> flags = {"-reverse", "-nograb",      "-dograb",
                                                "-sync",    "-widgetcount", "-qmljsdebugger"};
    if (withValue.count(arg)) return ToolkitOption::WithValue;
    if (flags.count(arg)) return ToolkitOption::Flag;
    return ToolkitOption::None;
}

}  // namespace h8::platform
