#pragma once

#include <QString>
#include <cstdint>

namespace h8::session {

// What the monitoring cycle shows; the main window implements it.
class MonitorView {
  public:
    virtual ~MonitorView() = default;
    // Replaces the whole text of the monitor box.
    virtual void ShowFrameText(const QString& text) = 0;
    // The next point of both traces.
    virtual void PlotPoint(std::int32_t value1, std::int32_t value2) = 0;
};

}  // namespace h8::session
