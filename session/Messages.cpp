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

QString RescuedLinesMessage(const QString& file, std::uint64_t lines, const QString& rescueFile) {
    return QStringLiteral("%1 に書き込めなかった %2 行は次のファイルに保存しました。\n%3")
        .arg(file)
        .arg(lines)
        .arg(rescueFile);
}

QString UnsavedLinesMessage(const QString& file, std::uint64_t lines) {
    return QStringLiteral(
               "%1 に書き込めなかった %2 行はどのファイルにも保存できませんでした"
               "（メッセージの記録 h8monitor.log と標準エラー出力に書き出しました）。")
        .arg(file)
        .arg(lines);
}

}  // namespace h8::session::messages
