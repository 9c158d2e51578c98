#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "serial/CommLink.h"
#include "session/Messages.h"
#include "session/PortOpener.h"
#include "session/Transmitter.h"
#include "settings/IniFile.h"
#include "support/FakeSerialDevice.h"
#include "support/Fakes.h"
#include "support/Pty.h"

namespace h8::test {

// A link over the scripted device, with its opener and transmitter and a
// settings file in a fresh folder.
class PortFixture : public ::testing::Test {
  protected:
    PortFixture()
        : ini(dir.File("Mon0.ini")),
          ports(&clock),
          link(ports, nullptr),
          opener(link, ini, prompt),
          transmitter(link, opener, prompt) {}

    std::string IniText() const { return ReadFileBytes(dir.File("Mon0.ini")); }
    std::string Com(const char* key) const { return ini.GetIniString("COM", key); }

    static QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

    session::OpenOutcome OpenCommPort() { return opener.OpenCommPort(settings, showDialog); }

    // Opens com1 with the settings as they stand.
    void OpenCom1() {
        ports.present.insert("com1");
        ASSERT_EQ(OpenCommPort(), session::OpenOutcome::Opened);
        ports.log.clear();
    }

    TempDir dir;
    settings::IniFile ini;
    FakeClock clock;
    FakeSerialDevice ports;
    FakePrompt prompt;
    serial::CommLink link;
    session::PortOpener opener;
    session::Transmitter transmitter;
    serial::CommSettings settings{};
    session::PortOpener::ShowDialog showDialog;  // none: the open simply tries again
};

}  // namespace h8::test
