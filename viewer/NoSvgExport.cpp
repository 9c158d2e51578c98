#include "viewer/Export.h"

namespace h8::viewer {

// Built without Qt SVG (the Windows toolkit may lack it): PNG only.
bool SvgAvailable() {
    return false;
}

bool WriteSvg(const QString&, QSize, const QString&, const PaintFunction&) {
    return false;
}

}  // namespace h8::viewer
