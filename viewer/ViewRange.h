#pragma once

#include <cstddef>

namespace h8::viewer {

// An interval of one axis, lo < hi once set.
struct Span {
    double lo = 0, hi = 1;
    double Width() const { return hi - lo; }
    bool Contains(double x) const { return x >= lo && x <= hi; }
    friend bool operator==(const Span&, const Span&) = default;
};

enum class Axes { Both, Time, Value };

// The part of the record on screen: a span of time (milliseconds, or frame
// numbers for ddd.dat) and a span of values, inside the extent of what there
// is to show.  Zoom and pan act here, in data units, so that a table of cases
// pins them without a window.
class ViewRange {
  public:
    // The smallest spans a zoom goes down to: a few frames of time, a few
    // steps of the values.
    static constexpr double kMinTimeWidth = 10;
    static constexpr double kMinValueWidth = 1;

    // What the data covers.  A view at the end of the old extent stays at the
    // end (the record grows under a followed view); a view of all stays all.
    void SetExtent(Span time, Span values);
    Span TimeExtent() const { return timeExtent_; }

    // The whole time extent and values fitted to it.
    void ShowAll();
    bool ShowingAll() const { return showingAll_; }

    // Values fitted to what is on screen (the caller hands the extremes of
    // the data shown through FitValues) or held where the operator put them.
    void SetAutoValues(bool on);
    bool AutoValues() const { return autoValues_; }
    void SetFixedValues(Span values);
    // In auto mode: the values become `shown` with a margin.
    void FitValues(Span shown);

    // Scales the chosen axes by `factor` (< 1 zooms in) about the anchor,
    // which keeps its place on screen.  A value zoom fixes the values.
    void Zoom(double factor, double anchorTime, double anchorValue, Axes axes);
    // The box dragged out, in data units; the values become fixed.
    void ZoomTo(Span time, Span values);
    // Moves by shares of the visible widths (0.1 = a tenth to the right/up).
    void Pan(double timeShare, double valueShare);

    // The smallest span of values (kMinValueWidth unless set): shares of a
    // step need far less than a value-1 unit.
    void SetMinValueWidth(double width) { minValueWidth_ = width; }

    Span Time() const { return time_; }
    Span Values() const { return values_; }

  private:
    void ClampTime();

    Span timeExtent_{0, 1};
    Span time_{0, 1};
    Span values_{0, 1};
    double minValueWidth_ = kMinValueWidth;
    bool autoValues_ = true;
    bool showingAll_ = true;
};

// Data units to pixels and back for a plot rectangle; y grows downwards.
struct PlotMapping {
    double left = 0, top = 0, width = 1, height = 1;
    Span time, values;

    double X(double t) const { return left + (t - time.lo) / time.Width() * width; }
    double Y(double v) const { return top + (values.hi - v) / values.Width() * height; }
    double TimeAt(double x) const { return time.lo + (x - left) / width * time.Width(); }
    double ValueAt(double y) const { return values.hi - (y - top) / height * values.Width(); }
};

}  // namespace h8::viewer
