#pragma once

#include <cstdint>

#include "sim/PidLoop.h"
#include "sim/SimFrames.h"
#include "sim/ThermalPlant.h"

namespace h8::sim {

// Units on the line, chosen to fit the monitor's chart: value 1 is the
// temperature x4 (200 degC -> 800, 0..308 degC visible), value 2 the heater
// output in 1/700 of full power (0..700, all visible).
inline constexpr double kValue1PerDegree = 4.0;
inline constexpr double kValue2FullPower = 700.0;
inline constexpr double kControlStepS = 0.1;  // the loop's sample interval

struct Sample {
    std::uint16_t value1;
    std::uint16_t value2;
};

// The oven and its PID loop, run in simulated time.
class SimulatedController {
  public:
    SimulatedController(const PlantConfig& plant, const ControllerParams& params, double heaterMax);

    // Runs the loop for `seconds` of simulated time (whole control steps;
    // the remainder is carried to the next call).
    void Advance(double seconds);
    void SetParams(const ControllerParams& params) { pid_.SetParams(params); }
    const ControllerParams& Params() const { return pid_.Params(); }

    Sample Current() const;
    double TemperatureC() const { return plant_.TemperatureC(); }
    double HeaterOutput() const { return pid_.Output(); }
    double ElapsedS() const { return elapsedS_; }

  private:
    ThermalPlant plant_;
    PidLoop pid_;
    double carryS_ = 0.0;
    double elapsedS_ = 0.0;
};

// Value-1 and value-2 of a temperature and an output, rounded and held
// within 0..65535.
Sample ToLineUnits(double temperatureC, double heaterOutput);

}  // namespace h8::sim
