#include "platform/Arguments.h"

#include <set>
#include <string>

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
    // The toolkit takes --name as -name, and -name=value with its value.
    std::string name = arg.rfind("--", 0) == 0 ? arg.substr(1) : arg;
    const auto equals = name.find('=');
    const bool inlineValue = equals != std::string::npos;
    if (inlineValue) name.resize(equals);
    if (withValue.count(name)) return inlineValue ? ToolkitOption::Flag : ToolkitOption::WithValue;
    if (flags.count(name)) return ToolkitOption::Flag;
    return ToolkitOption::None;
}

}  // namespace h8::platform
