/*
 * Models the oven as an exponential approach to a delayed heater target.
 */
#include "sim/ThermalPlant.h"

#include <algorithm>
#include <cmath>

namespace h8::sim {

// A dead time of 3 s at 0.1 s steps queues 30 zeros.
ThermalPlant::ThermalPlant(const PlantConfig& config, double stepS)
    : config_(config),
      stepS_(stepS),
      decay_(config.timeConstantS > 0 ? 1.0 - std::exp(-stepS / config.timeConstantS) : 1.0),
      temperatureC_(config.startC),
      delay_(static_cast<std::size_t>(std::lround(std::max(0.0, config.deadTimeS) / stepS)), 0.0) {}

void ThermalPlant::Step(double heater) {
    // Pushing before reading keeps the queue non-empty even without dead time.
    delay_.push_back(std::clamp(heater, 0.0, 1.0));
    const double acting = delay_.front();
    delay_.pop_front();
    const double target = config_.ambientC + config_.heaterRiseC * acting;
    temperatureC_ += (target - temperatureC_) * decay_;
}

}  // namespace h8::sim
