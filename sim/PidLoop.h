#pragma once

#include "sim/SimFrames.h"

namespace h8::sim {

// The controller's PID loop in the units the panel's gains are meant for:
// the error is in tenths of a degree (the set temperature's resolution on
// the line), time in seconds, and the output a share of full heater power,
// held within 0..heaterMax.  So P 0.008 is a proportional band of 12.5 degC,
// I 0.00001 adds 0.00001 of output per tenth-degree-second of error, D is
// output per tenth-degree-per-second.
class PidLoop {
  public:
    PidLoop(const ControllerParams& params, double heaterMax);

    // New gains and set point; the integral keeps its value so a change of
    // gains does not make the output jump more than the new gains imply.
    void SetParams(const ControllerParams& params) { params_ = params; }
    const ControllerParams& Params() const { return params_; }

    // One sample `stepS` seconds after the previous one; returns the output.
    double Update(double measuredC, double stepS);
    double Output() const { return output_; }

  private:
    ControllerParams params_;
    double heaterMax_;
    double integral_ = 0.0;  // tenth-degree-seconds
    double lastError_ = 0.0;
    bool first_ = true;
    double output_ = 0.0;
};

}  // namespace h8::sim
