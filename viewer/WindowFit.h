#pragma once

#include <QRect>

namespace h8::viewer {

// Where a window's client area goes so that the whole window, its frame
// included, lies on the screen's available area (a 1366x768 laptop with its
// task bar): `frame` and `client` as the window has them now.  The client
// shrinks by what does not fit and the window moves in; one that fits stays
// as it is.
QRect FittedClient(const QRect& frame, const QRect& client, const QRect& available);

}  // namespace h8::viewer
