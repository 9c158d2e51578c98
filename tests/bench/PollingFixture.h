#pragma once

#include <gtest/gtest.h>

#include "bench/PollingReceiver.h"
#include "serial/CommLink.h"
#include "serial/CommSettings.h"
#include "settings/IniFile.h"
#include "support/FakeSerialDevice.h"
#include "support/Fakes.h"
#include "support/Pty.h"
#include "tests/bench/SleepingFakeClock.h"

namespace h8::test {

// The receive path as first built over the scripted device: the link has no
// receiver of its own, the tests drive `poller` by hand on a fake counter
// whose sleeps advance it.  The scripted device's bytes arrive on `clock`.
class PollingFixture : public ::testing::Test {
  protected:
    PollingFixture()
        : ini(dir.File("Mon0.ini")),
          ports(&clock),
          link(ports, nullptr),
          poller(ports, sleeping, {}) {}

    // Opens com1 with the settings of a fresh Mon0.ini.
    void OpenCom1() {
        ports.present.insert("com1");
        ASSERT_EQ(link.Open(serial::LoadCommSettings(ini)), serial::OpenResult::Opened);
        ports.log.clear();
    }

    TempDir dir;
    settings::IniFile ini;
    FakeClock clock;
    SleepingFakeClock sleeping{clock};
    FakeSerialDevice ports;
    serial::CommLink link;
    bench::PollingReceiver poller;
    bench::RxBuffer rx{};
};

}  // namespace h8::test
