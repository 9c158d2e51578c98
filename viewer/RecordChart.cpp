#include "viewer/RecordChart.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace h8::viewer {
namespace {

constexpr int kClickPixels = 4;
constexpr double kWheelStep = 0.8;  // of the width per notch
constexpr double kKeyPan = 0.1;

}  // namespace

RecordChart::RecordChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recordChart"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(320, 200);
    scene_.record = &empty_;
    scene_.value1 = scene_.value2 = &emptyPyramid_;
}

void RecordChart::SetScene(const RecordScene& scene) {
    scene_ = scene;
    marks_.a.reset();
    marks_.b.reset();
    const SceneExtent e = ExtentOf(scene_);
    view_ = ViewRange();
    if (!e.empty) view_.SetExtent(e.time, e.values);
    view_.ShowAll();
    Changed();
    Q_EMIT MarksChanged();
}

void RecordChart::SceneGrew(const RecordScene& scene) {
    scene_ = scene;
    ViewRange grown = view_;
    const SceneExtent e = ExtentOf(scene_);
    if (!e.empty) grown.SetExtent(e.time, e.values);
    // A row that moves no pixel is not painted: the view stays where it was
    // painted (the new frames just right of it) until the growth shows.
    if (GrowthPaintsAsBefore(plot_.Painted(), scene_, view_, grown, QRectF(rect()))) {
        ++paintsSkipped_;
        if (marks_.cursorX) ReadCursor(*marks_.cursorX);
        return;
    }
    view_ = grown;
    Changed();
}

void RecordChart::SetMarks(std::optional<std::size_t> a, std::optional<std::size_t> b) {
    marks_.a = a;
    marks_.b = b;
    update();
    Q_EMIT MarksChanged();
}

void RecordChart::ShowAll() {
    view_.ShowAll();
    Changed();
}

void RecordChart::Changed() {
    update();
    Q_EMIT ViewChanged();
    // What lies under a pointer that stays changes with the view.
    if (marks_.cursorX) ReadCursor(*marks_.cursorX);
}

void RecordChart::ReadCursor(double x) {
    const PlotMapping m = Mapping();
    const auto frame = NearestFrame(*scene_.record, scene_.frames, m.TimeAt(x));
    if (frame && x >= m.left && x <= m.left + m.width) {
        Q_EMIT CursorRead(ReadingOf(*scene_.record, *frame));
    } else {
        Q_EMIT CursorRead(std::nullopt);
    }
}

void RecordChart::Render(QPainter& painter, const QRectF& area) {
    ChartMarks marks = marks_;
    marks.cursorX.reset();
    plot_.Paint(painter, area, scene_, view_, marks);
}

PlotMapping RecordChart::Mapping() const {
    const QRectF plot = RecordPlot::PlotArea(QRectF(rect()), scene_.degreesKnown);
    return {plot.left(),   plot.top(),   std::floor(plot.width()),
            plot.height(), view_.Time(), view_.Values()};
}

void RecordChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const Span values = view_.Values();
    plot_.Paint(p, QRectF(rect()), scene_, view_, marks_);
    // Auto values are fitted while painting: the range shown beside says so.
    if (!(view_.Values() == values)) Q_EMIT ViewChanged();
    if (drag_ == Drag::Box || drag_ == Drag::TimeBox) {
        const PlotMapping m = Mapping();
        QRectF box = QRectF(pressAt_, dragAt_).normalized();
        if (drag_ == Drag::TimeBox) box.setTop(m.top), box.setBottom(m.top + m.height);
        p.setPen(QPen(QColor(40, 40, 40), 0, Qt::DashLine));
        p.setBrush(QColor(60, 120, 255, 40));
        p.drawRect(box);
    }
}

void RecordChart::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    const PlotMapping m = Mapping();
    const QPointF at = event->position();
    Axes axes = Axes::Time;
    if (event->modifiers() & Qt::ShiftModifier) axes = Axes::Value;
    if (event->modifiers() & Qt::ControlModifier) axes = Axes::Both;
    if (at.x() < m.left) axes = Axes::Value;
    if (at.y() > m.top + m.height) axes = Axes::Time;
    view_.Zoom(std::pow(kWheelStep, notches), m.TimeAt(at.x()), m.ValueAt(at.y()), axes);
    Changed();
    event->accept();
}

void RecordChart::mousePressEvent(QMouseEvent* event) {
    pressAt_ = dragAt_ = event->position().toPoint();
    pressView_ = view_;
    if (event->button() == Qt::LeftButton) {
        drag_ = (event->modifiers() & Qt::ShiftModifier) ? Drag::TimeBox : Drag::Box;
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        drag_ = Drag::Pan;
    }
}

void RecordChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const PlotMapping m = Mapping();
    if (drag_ == Drag::Pan) {
        view_ = pressView_;
        view_.Pan(-(at.x() - pressAt_.x()) / m.width, (at.y() - pressAt_.y()) / m.height);
        Changed();
    } else if (drag_ != Drag::None) {
        dragAt_ = at;
        update();
    }
    marks_.cursorX = at.x();
    ReadCursor(at.x());
    update();
}

void RecordChart::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const PlotMapping m = Mapping();
    const bool click = (at - pressAt_).manhattanLength() < kClickPixels;
    if ((drag_ == Drag::Box || drag_ == Drag::TimeBox) && click) {
        if (const auto frame = NearestFrame(*scene_.record, scene_.frames, m.TimeAt(at.x()))) {
            if (!marks_.a || marks_.b) {
                marks_.a = frame;
                marks_.b.reset();
            } else {
                marks_.b = frame;
            }
            Q_EMIT MarksChanged();
        }
    } else if (drag_ == Drag::Box || drag_ == Drag::TimeBox) {
        const Span time{m.TimeAt(std::min(at.x(), pressAt_.x())),
                        m.TimeAt(std::max(at.x(), pressAt_.x()))};
        if (drag_ == Drag::TimeBox) {
            const bool autoValues = view_.AutoValues();
            const Span values = view_.Values();
            view_.ZoomTo(time, values);
            view_.SetAutoValues(autoValues);
        } else {
            view_.ZoomTo(time, {m.ValueAt(std::max(at.y(), pressAt_.y())),
                                m.ValueAt(std::min(at.y(), pressAt_.y()))});
        }
    }
    drag_ = Drag::None;
    Changed();
}

void RecordChart::keyPressEvent(QKeyEvent* event) {
    const double midTime = (view_.Time().lo + view_.Time().hi) / 2;
    const double midValue = (view_.Values().lo + view_.Values().hi) / 2;
    switch (event->key()) {
        case Qt::Key_Left:
            view_.Pan(-kKeyPan, 0);
            break;
        case Qt::Key_Right:
            view_.Pan(kKeyPan, 0);
            break;
        case Qt::Key_Up:
            view_.Pan(0, kKeyPan);
            break;
        case Qt::Key_Down:
            view_.Pan(0, -kKeyPan);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            view_.Zoom(kWheelStep, midTime, midValue, Axes::Time);
            break;
        case Qt::Key_Minus:
            view_.Zoom(1 / kWheelStep, midTime, midValue, Axes::Time);
            break;
        case Qt::Key_Home:
            view_.ShowAll();
            break;
        case Qt::Key_Escape:
            SetMarks(std::nullopt, std::nullopt);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    Changed();
}

void RecordChart::leaveEvent(QEvent*) {
    marks_.cursorX.reset();
    Q_EMIT CursorRead(std::nullopt);
    update();
}

}  // namespace h8::viewer
