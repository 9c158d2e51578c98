#include <QStringList>

#include "session/Envelope.h"
#include "session/Messages.h"

namespace h8::session::messages {
namespace {

QString Number(double value) {
    return QString::number(value, 'g', 15);
}

QString Names(const std::vector<Limit>& limits) {
    QStringList names;
    for (Limit limit : limits) names << QString::fromUtf8(LimitName(limit));
    return names.join(QStringLiteral(", "));
}

QString Label(int box) {
    return box >= 0 && box < 4 ? QString::fromUtf8(kBoxLabels[box]) : QString();
}

}  // namespace

QString RefusalMessage(const Refusal& refusal) {
    const QString limit =
        refusal.limits.empty() ? QString() : QString::fromUtf8(LimitName(refusal.limits.front()));
    switch (refusal.kind) {
        case RefusalKind::LimitsMissing:
            return QStringLiteral("Mon0.ini の [LIMITS] に %1 が書かれていません。書かれるまで要求は受け付けません。")
                .arg(Names(refusal.limits));
        case RefusalKind::LimitUnreadable:
            return QStringLiteral("Mon0.ini の [LIMITS] の %1 の値が正しくありません。")
                .arg(Names(refusal.limits));
        case RefusalKind::NotFinite:
            return QStringLiteral("%1の値が数値ではありません。送信しません。").arg(Label(refusal.box));
        case RefusalKind::Negative:
            return QStringLiteral("%1の値 %2 は負です。送信しません。")
                .arg(Label(refusal.box), Number(refusal.value));
        case RefusalKind::BelowLimit:
            return QStringLiteral("%1の値 %2 は [LIMITS] %3 (%4) より小さいので送信しません。")
                .arg(Label(refusal.box), Number(refusal.value), limit, Number(refusal.bound));
        case RefusalKind::AboveLimit:
            return QStringLiteral("%1の値 %2 は [LIMITS] %3 (%4) を超えるので送信しません。")
                .arg(Label(refusal.box), Number(refusal.value), limit, Number(refusal.bound));
        case RefusalKind::StepTooLarge:
            return QStringLiteral("設定温度の変化 %1 は [LIMITS] MaxStep (%2) を超えるので送信しません。")
                .arg(Number(refusal.value), Number(refusal.bound));
        case RefusalKind::NoSetInForce:
            return QStringLiteral("いまの設定 ([SET]) が読めないので、要求は受け付けません。");
        case RefusalKind::PlanInvalid:
            return QStringLiteral("試験の計画が正しくありません。");
        case RefusalKind::Busy:
            return QStringLiteral("試験の実行中です。");
        case RefusalKind::LineAway:
            return QStringLiteral("通信ポートが閉じています。送信しません。");
    }
    return {};
}

}  // namespace h8::session::messages
