#pragma once

#include "settings/Mon0Ini.h"

namespace h8::test {

// A [LIMITS] section with every key written, wide enough for the step tests
// and the requests the session's tests make (MaxTemperature 140 ℃).
inline settings::SectionTexts AllLimits() {
    return {{"MinSetTemperature", "20"},
            {"MaxSetTemperature", "250"},
            {"MaxStep", "30"},
            {"MaxTemperature", "140"},
            {"MaxP", "1"},
            {"MaxI", "0.1"},
            {"MaxD", "1"},
            {"FrameTimeoutSeconds", "5"}};
}

}  // namespace h8::test
