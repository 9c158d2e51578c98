/*
 * Decodes the start of a received frame into two numbers and renders it as text. ReadMonitorFrame
 * fills the struct that FrameText formats.
 */
#include "protocol/MonitorFrame.h"

#include "settings/NumberText.h"

namespace h8::protocol {

MonitorFrame ReadMonitorFrame(std::span<const std::uint8_t> rx) {
    MonitorFrame frame;
    // rx is indexed without a check, so the caller must ensure five bytes.
    for (std::size_t i = 0; i < frame.bytes.size(); ++i) frame.bytes[i] = rx[i];
    // Bytes 01 F4 give 1 * 256 + 244 = 500; the arithmetic runs in int, so 65535 still fits.
    frame.value1 = frame.bytes[1] * 256 + frame.bytes[2];
    frame.value2 = frame.bytes[3] * 256 + frame.bytes[4];
    return frame;
}

QString HexByte(std::uint8_t value) {
    return QString::fromStdString(settings::HexDigits(value, 2));
}

QString FrameText(const MonitorFrame& frame) {
    QString text;
    for (std::size_t i = 0; i < frame.bytes.size(); ++i) {
        if (i > 0) text += QLatin1Char('\t');
        text += HexByte(frame.bytes[i]);
    }
    text += QLatin1String("\r\n");
    text += QString::fromStdString(settings::NumberText(frame.value1));
    text += QLatin1Char('\t');
    text += QString::fromStdString(settings::NumberText(frame.value2));
    text += QLatin1String("\r\n");
    return text;
}

}  // namespace h8::protocol
