#pragma once

#include <deque>

namespace h8::sim {

struct PlantConfig {
    double ambientC = 25.0;      // where the plant cools down to
    double heaterRiseC = 300.0;  // steady rise above ambient at full heater output
    double timeConstantS = 90.0;
    double deadTimeS = 3.0;  // from heater output to the first effect on the sensor
    double startC = 25.0;
};

// A first-order lag with dead time: the sensor follows ambient + rise x the
// heater output of deadTime ago, with the given time constant.
class ThermalPlant {
  public:
    explicit ThermalPlant(const PlantConfig& config, double stepS);

    // One step of stepS seconds with heater output `heater` (0..1).
    void Step(double heater);
    double TemperatureC() const { return temperatureC_; }
    double StepS() const { return stepS_; }

  private:
    PlantConfig config_;
    double stepS_;
    double decay_;  // share of the remaining distance covered in one step
    double temperatureC_;
    std::deque<double> delay_;  // heater outputs still on their way, oldest first
};

}  // namespace h8::sim
