#include "viewer/WindowFit.h"

#include <algorithm>

namespace h8::viewer {

QRect FittedClient(const QRect& frame, const QRect& client, const QRect& available) {
    // The frame's parts around the client area: the title bar, the borders.
    const int left = client.left() - frame.left();
    const int top = client.top() - frame.top();
    const int extraWidth = frame.width() - client.width();
    const int extraHeight = frame.height() - client.height();
    const int width = std::max(1, std::min(client.width(), available.width() - extraWidth));
    const int height = std::max(1, std::min(client.height(), available.height() - extraHeight));
    const int frameX = std::clamp(
        frame.left(), available.left(),
        std::max(available.left(), available.left() + available.width() - (width + extraWidth)));
    const int frameY = std::clamp(
        frame.top(), available.top(),
        std::max(available.top(), available.top() + available.height() - (height + extraHeight)));
    return {frameX + left, frameY + top, width, height};
}

}  // namespace h8::viewer
