#include "look/Fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace h8::look {

// Substitutes are only looked at when the asked-for family is missing, so on
// a Windows desktop that has the MS fonts they change nothing.
void InstallFontSubstitutions() {
    QFont::insertSubstitutions(QString::fromUtf8(kGothic),
                               {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")});
    QFont::insertSubstitutions(QString::fromUtf8(kPGothic),
                               {QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")});
    QFont::insertSubstitutions(QStringLiteral("MS Gothic"), {QStringLiteral("IPAGothic")});
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), {QStringLiteral("IPAPGothic")});
}

}  // namespace h8::look
