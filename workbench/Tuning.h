#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "workbench/ProcessModel.h"
#include "workbench/Record.h"
#include "workbench/StepResponse.h"

namespace h8::workbench {

// The [TUNING] section of Mon0.ini:
//   Value1PerDegree   record's value 1 per degree of the set temperature (default 1)
//   BandDegrees       absolute settling band; missing: BandPercent of the step
//   BandPercent       settling band in % of the step (default 2)
//   ErrorPerDegree    the controller's error units per degree     } both needed
//   OutputPerValue2   the controller's output units per value 2   } to suggest gains
//   TimePerSecond     the controller's time units per record second (default 1)
//   Form              parallel (default) | ideal
//   Mode              PI (default) | PID
//   ClosedLoopTime    SIMC's tauC in record seconds (default: the dead time)
// h8sim: Value1PerDegree=4, ErrorPerDegree=10, OutputPerValue2=0.00142857142857
// (1/700), Form=parallel, TimePerSecond=its --speedup.
struct TuningSettings {
    ValueScales scales;
    StepSettings step;
    std::optional<ControllerForm> controller;  // gains are suggested only with it
    std::optional<double> closedLoopTimeS;
    // Values that did not read as what their key needs (each ignored).
    std::vector<std::string> problems;
};

// From the file at iniPath; defaults where it, the section or a key is missing.
TuningSettings ReadTuningSettings(const std::filesystem::path& iniPath);

// A step with its model and the gains suggested from it.
struct StepAnalysis {
    StepFigures figures;
    std::optional<FopdtModel> model;
    std::optional<SuggestedGains> gains;
};

std::vector<StepAnalysis> AnalyseSteps(const Record& record, const TuningSettings& settings);

// One step of AnalyseSteps, its figures measured: the model fitted, or the
// one given when `fitted` (already fitted to the same frames), and the rest
// from it.
StepAnalysis AnalyseStep(const Record& record, const StepFigures& figures,
                         const TuningSettings& settings,
                         const std::optional<FopdtModel>* fitted = nullptr);

// The step table as CSV (header row, RFC 4180, CR LF, '.' as the point; an
// empty field where a figure is missing): the form `h8view --steps` prints
// and the table's export writes.  Times as the monitor wrote them, in the
// record's UTC offset.
std::string StepTableCsv(const std::vector<StepAnalysis>& steps, const Record& record);

// `h8view --steps FILE`: reads the record, takes the settings of the
// Mon0.ini beside it (defaults without one), prints the step table on `out`.
// What went wrong on `err`; 0 when the table was printed, 1 otherwise.
int PrintSteps(const std::filesystem::path& recordPath, std::ostream& out, std::ostream& err);

}  // namespace h8::workbench
