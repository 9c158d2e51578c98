#include "session/Messages.h"

#include "protocol/ParamFrame.h"

namespace h8::session::messages {

QString InvalidValueMessage(int box) {
    QString text = QString::fromUtf8(kBoxLabels[box]) + QStringLiteral("の値が正しくありません。");
    if (box == protocol::kGainD) {
        text += QStringLiteral("Mon0.ini の [SET] Ds を正しい値に直してください。");
    }
    return text;
}

}  // namespace h8::session::messages
