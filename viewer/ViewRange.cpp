#include "viewer/ViewRange.h"

#include <algorithm>
#include <cmath>

namespace h8::viewer {
namespace {

constexpr double kValueMargin = 0.05;

Span Widened(Span s, double minWidth) {
    if (s.Width() >= minWidth) return s;
    const double mid = (s.lo + s.hi) / 2;
    return {mid - minWidth / 2, mid + minWidth / 2};
}

Span Scaled(Span s, double factor, double anchor, double minWidth) {
    Span out{anchor - (anchor - s.lo) * factor, anchor + (s.hi - anchor) * factor};
    if (out.Width() < minWidth) {
        // Keep the anchor's share of the width as the zoom stops.
        const double share = (anchor - s.lo) / s.Width();
        out = {anchor - share * minWidth, anchor + (1 - share) * minWidth};
    }
    return out;
}

}  // namespace

void ViewRange::SetExtent(Span time, Span values) {
    time = Widened(time, kMinTimeWidth);
    const bool atEnd = time_.hi >= timeExtent_.hi;
    const Span old = timeExtent_;
    timeExtent_ = time;
    if (showingAll_) {
        time_ = timeExtent_;
    } else if (atEnd && time.hi > old.hi) {
        const double shift = time.hi - time_.hi;
        time_ = {time_.lo + shift, time_.hi + shift};
    }
    ClampTime();
    if (autoValues_) FitValues(values);
}

void ViewRange::ShowAll() {
    showingAll_ = true;
    autoValues_ = true;
    time_ = timeExtent_;
}

void ViewRange::SetAutoValues(bool on) {
    autoValues_ = on;
}

void ViewRange::SetFixedValues(Span values) {
    autoValues_ = false;
    values_ = Widened(values, minValueWidth_);
}

void ViewRange::FitValues(Span shown) {
    if (!autoValues_) return;
    const double margin = std::max(shown.Width() * kValueMargin, minValueWidth_ / 2);
    values_ = Widened({shown.lo - margin, shown.hi + margin}, minValueWidth_);
}

void ViewRange::Zoom(double factor, double anchorTime, double anchorValue, Axes axes) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    if (axes != Axes::Value) {
        time_ = Scaled(time_, factor, anchorTime, kMinTimeWidth);
        showingAll_ = false;
        ClampTime();
    }
    if (axes != Axes::Time) {
        autoValues_ = false;
        values_ = Scaled(values_, factor, anchorValue, minValueWidth_);
    }
}

void ViewRange::ZoomTo(Span time, Span values) {
    if (time.hi < time.lo) std::swap(time.lo, time.hi);
    if (values.hi < values.lo) std::swap(values.lo, values.hi);
    time_ = Widened(time, kMinTimeWidth);
    showingAll_ = false;
    ClampTime();
    SetFixedValues(values);
}

void ViewRange::Pan(double timeShare, double valueShare) {
    if (timeShare != 0) {
        const double d = timeShare * time_.Width();
        time_ = {time_.lo + d, time_.hi + d};
        showingAll_ = false;
        ClampTime();
    }
    if (valueShare != 0) {
        autoValues_ = false;
        const double d = valueShare * values_.Width();
        values_ = {values_.lo + d, values_.hi + d};
    }
}

// Time stays over the record: a zoom out stops at all of it, a pan at its ends.
void ViewRange::ClampTime() {
    const double width = time_.Width();
    if (width >= timeExtent_.Width()) {
        time_ = timeExtent_;
        showingAll_ = true;
        return;
    }
    if (time_.lo < timeExtent_.lo) time_ = {timeExtent_.lo, timeExtent_.lo + width};
    if (time_.hi > timeExtent_.hi) time_ = {timeExtent_.hi - width, timeExtent_.hi};
}

}  // namespace h8::viewer
