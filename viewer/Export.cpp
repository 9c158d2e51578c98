#include "viewer/Export.h"

#include <QPainter>

#include "viewer/RecordPlot.h"
#include "viewer/RecordSource.h"
#include "workbench/Tuning.h"

namespace h8::viewer {

QImage PaintedImage(QSize size, const PaintFunction& paint) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    paint(p, QRectF(QPointF(0, 0), QSizeF(size)));
    p.end();
    return image;
}

int ExportRecordPng(const std::filesystem::path& out, const std::filesystem::path& record,
                    int width, int height, std::ostream& err) {
    if (width < 64 || width > 20000 || height < 0 || height > 20000) {
        err << "h8view: the width must be 64 to 20000 pixels and the height 0 to 20000\n";
        return 1;
    }
    if (height == 0) height = width / 2;
    RecordSource source;
    const workbench::ReadOutcome read = source.Open(record);
    if (read.status != workbench::ReadStatus::Ok) {
        err << "h8view: " << record.string() << ": " << read.message << "\n";
        return 1;
    }
    const auto settings = workbench::ReadTuningSettings(record.parent_path() / "Mon0.ini");
    const workbench::Record& r = source.Data();
    RecordScene scene{&r, &source.Value1(), &source.Value2(), {0, r.FrameCount()},
                      0,  r.events.size(),  settings.scales};
    ViewRange view;
    const SceneExtent extent = ExtentOf(scene);
    if (!extent.empty) view.SetExtent(extent.time, extent.values);
    view.ShowAll();
    RecordPlot plot;
    const QImage image = PaintedImage(QSize(width, height), [&](QPainter& p, const QRectF& area) {
        plot.Paint(p, area, scene, view, {});
    });
    if (!image.save(QString::fromStdU16String(out.u16string()), "PNG")) {
        err << "h8view: cannot write " << out.string() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace h8::viewer
