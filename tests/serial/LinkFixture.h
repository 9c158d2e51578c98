#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "FakeSerialDevice.h"
#include "serial/CommLink.h"
#include "serial/Messages.h"
#include "settings/IniFile.h"
#include "support/Fakes.h"
#include "support/Pty.h"

namespace h8::test {

// A link over the scripted device, with a settings file in a fresh folder.
class LinkFixture : public ::testing::Test {
  protected:
    LinkFixture()
        : ini(dir.File("Mon0.ini")), ports(&clock), link(ini, ports, prompt, exit, clock) {}

    std::string IniText() const { return ReadFileBytes(dir.File("Mon0.ini")); }
    std::string Com(const char* key) const { return ini.GetIniString("COM", key); }

    static QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

    // Opens com1 with the settings as they stand.
    void OpenCom1() {
        ports.present.insert("com1");
        ASSERT_TRUE(link.OpenCommPort());
        ports.log.clear();
    }

    TempDir dir;
    settings::IniFile ini;
    FakeClock clock;
    FakeSerialDevice ports;
    FakePrompt prompt;
    FakeExit exit;
    serial::CommLink link;
};

}  // namespace h8::test
