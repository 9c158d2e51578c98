#include "viewer/ViewerCommandLine.h"

#include <QString>
#include <charconv>

#include "platform/Arguments.h"

#ifndef H8_VERSION
#define H8_VERSION "unknown"
#endif

namespace h8::viewer {
namespace {

bool ToInt(const std::string& text, int& out) {
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

}  // namespace

ViewerCommand ParseViewerCommandLine(const std::vector<std::string>& args) {
    ViewerCommand c;
    std::vector<std::string> files;
    auto fail = [&](std::string why) {
        c.action = ViewerCommand::Action::Error;
        c.error = std::move(why);
        return c;
    };
    bool options = true;
    for (std::size_t k = 0; k < args.size(); ++k) {
        const std::string& a = args[k];
        const bool hasNext = k + 1 < args.size();
        if (options && a == "/?") {
            // As Windows' own programs are asked.
            c.action = ViewerCommand::Action::Help;
            return c;
        }
        if (!options || a.empty() || a[0] != '-' || a == "-") {
            files.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--help" || a == "-h") {
            c.action = ViewerCommand::Action::Help;
            return c;
        } else if (a == "--version") {
            c.action = ViewerCommand::Action::Version;
            return c;
        } else if (a == "--steps") {
            c.action = ViewerCommand::Action::Steps;
        } else if (a == "--export-png") {
            if (!hasNext) return fail("--export-png needs the picture's file name");
            c.action = ViewerCommand::Action::ExportPng;
            c.output = args[++k];
        } else if (a == "--width" || a == "--height") {
            int value = 0;
            if (!hasNext || !ToInt(args[k + 1], value))
                return fail(a + " needs a number of pixels");
            (a == "--width" ? c.width : c.height) = value;
            ++k;
        } else if (const auto toolkit = platform::ToolkitOptionOf(a);
                   toolkit != platform::ToolkitOption::None) {
            if (toolkit == platform::ToolkitOption::WithValue) ++k;
        } else {
            return fail("unknown option " + a);
        }
    }
    if (files.size() > 1) return fail("one record at a time");
    if (!files.empty()) c.file = files.front();
    if ((c.action == ViewerCommand::Action::Steps ||
         c.action == ViewerCommand::Action::ExportPng) &&
        c.file.empty()) {
        return fail(
            std::string(c.action == ViewerCommand::Action::Steps ? "--steps" : "--export-png") +
            " needs the record's file name");
    }
    return c;
}

std::filesystem::path PathOfArgument(const std::string& text) {
    // As char8_t the text is taken for UTF-8 on Windows and kept byte for
    // byte elsewhere; u16string() would throw on bytes that are not UTF-8.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathUtf8(const std::filesystem::path& path) {
    const std::u8string u8 = path.u8string();
    return QString::fromUtf8(reinterpret_cast<const char*>(u8.data()),
                             static_cast<qsizetype>(u8.size()))
        .toStdString();
}

std::string ViewerHelpText(const std::string& defaultRecord) {
    return "Usage: h8view [FILE]\n"
           "       h8view --steps FILE\n"
           "       h8view --export-png OUT FILE [--width N] [--height N]\n"
           "       h8view --help | --version\n"
           "\n"
           "H8 Viewer, the tuning workbench of H8 Monitor: shows a record of the monitor\n"
           "(ddd.csv with its times, or ddd.dat with frame numbers) over time, follows it\n"
           "while the monitor writes it, measures every 設定 that changed the set\n"
           "temperature as a step response, lays steps over each other and suggests\n"
           "P, I and D from a model of the process.  The record is only ever read.\n"
           "\n"
           "Without FILE: " +
           defaultRecord +
           "\n"
           "The settings of the measurement and of the suggestion are read from the section\n"
           "[TUNING] of the Mon0.ini beside the record; without ErrorPerDegree and\n"
           "OutputPerValue2 there no gains are suggested.\n"
           "\n"
           "Options:\n"
           "  --steps FILE         print the step table of FILE as CSV and end\n"
           "  --export-png OUT FILE\n"
           "                       draw the whole record of FILE into the picture OUT (the format\n"
           "                       its suffix names: .png, .jpg, ...) and end\n"
           "  --width N, --height N  its size in pixels (1920; the height half the width)\n"
           "  -h, --help, /?       show this text and end\n"
           "  --version            show the version and end\n"
           "\n"
           "In the chart: the wheel zooms the time (Shift: the values, Ctrl: both, over an\n"
           "axis: that axis), a dragged box zooms to it (Shift: the time only), the right\n"
           "or middle button drags the view, the arrow keys move it, Home shows all; a\n"
           "click chooses point A, the next point B, and their difference is shown.\n";
}

std::string ViewerVersionText() {
    return std::string("h8view ") + H8_VERSION + "\n";
}

}  // namespace h8::viewer
