#include <gtest/gtest.h>

#include "viewer/ViewerCommandLine.h"

namespace h8::viewer {
namespace {

using Action = ViewerCommand::Action;

TEST(ViewerCommandLine, ActionsFilesAndTheToolkitsOwnOptions) {
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::string file, output;
        int width = 1920, height = 0;
    };
    const Case cases[] = {
        {{}, Action::Window, "", ""},
        {{"ddd.csv"}, Action::Window, "ddd.csv", ""},
        {{"-platform", "offscreen", "ddd.dat"}, Action::Window, "ddd.dat", ""},
        {{"ddd.csv", "-style", "fusion", "-reverse"}, Action::Window, "ddd.csv", ""},
        {{"--", "-odd name.csv"}, Action::Window, "-odd name.csv", ""},
        {{"--help", "ddd.csv"}, Action::Help, "", ""},
        {{"ddd.csv", "-h"}, Action::Help, "", ""},
        {{"/?"}, Action::Help, "", ""},
        {{"ddd.csv", "/?"}, Action::Help, "", ""},
        {{"--", "/?"}, Action::Window, "/?", ""},
        {{"--version"}, Action::Version, "", ""},
        {{"--steps", "week.csv"}, Action::Steps, "week.csv", ""},
        {{"--export-png", "out.png", "week.csv"}, Action::ExportPng, "week.csv", "out.png"},
        {{"--export-png", "out.png", "--width", "800", "--height", "300", "week.csv"},
         Action::ExportPng,
         "week.csv",
         "out.png",
         800,
         300},
    };
    for (const Case& c : cases) {
        const ViewerCommand got = ParseViewerCommandLine(c.args);
        const std::string name = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(got.action, c.action) << name << " " << got.error;
        if (c.action != Action::Help && c.action != Action::Version) {
            EXPECT_EQ(got.file, c.file) << name;
            EXPECT_EQ(got.output, c.output) << name;
            EXPECT_EQ(got.width, c.width) << name;
            EXPECT_EQ(got.height, c.height) << name;
        }
    }
}

TEST(ViewerCommandLine, WrongArgumentsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string saying;
    };
    const Case cases[] = {
        {{"--steps"}, "--steps needs the record"},
        {{"--export-png"}, "--export-png needs the picture"},
        {{"--export-png", "out.png"}, "--export-png needs the record"},
        {{"--export-png", "o.png", "--width", "wide", "r.csv"}, "--width needs a number"},
        {{"--width"}, "--width needs a number"},
        {{"--frobnicate", "r.csv"}, "unknown option --frobnicate"},
        {{"a.csv", "b.csv"}, "one record at a time"},
    };
    for (const Case& c : cases) {
        const ViewerCommand got = ParseViewerCommandLine(c.args);
        EXPECT_EQ(got.action, Action::Error) << c.saying;
        EXPECT_NE(got.error.find(c.saying), std::string::npos) << got.error;
    }
}

}  // namespace
}  // namespace h8::viewer
