#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <span>

#include "serial/CommLink.h"
#include "session/PortOpener.h"
#include "settings/IniFile.h"
#include "support/FakeSerialDevice.h"
#include "support/Fakes.h"
#include "support/Pty.h"

namespace h8::test {

// A link over the scripted device, with its opener and a settings file in a
// fresh folder.  The link has no receiver of its own.
class LinkFixture : public ::testing::Test {
  protected:
    LinkFixture()
        : ini(dir.File("Mon0.ini")),
          ports(&clock),
          link(ports, nullptr),
          opener(link, ini, prompt) {}

    bool OpenCommPort() {
        return opener.OpenCommPort(settings, showDialog) == session::OpenOutcome::Opened;
    }

    // Opens com1 with the settings as they stand.
    void OpenCom1() {
        ports.present.insert("com1");
        ASSERT_TRUE(OpenCommPort());
        ports.log.clear();
    }

    TempDir dir;
    settings::IniFile ini;
    FakeClock clock;
    FakeSerialDevice ports;
    FakePrompt prompt;
    serial::CommLink link;
    session::PortOpener opener;
    serial::CommSettings settings{};
    session::PortOpener::ShowDialog showDialog;  // none: the open simply tries again
};

}  // namespace h8::test
