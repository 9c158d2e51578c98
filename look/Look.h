#pragma once

#include <QColor>

namespace h8::look {

// The light cyan behind the main window's and the settings dialog's controls.
inline constexpr QColor kFormBackground(128, 255, 255);

}  // namespace h8::look
