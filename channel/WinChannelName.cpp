#include <windows.h>
#include <QCryptographicHash>

#include "channel/ChannelName.h"

namespace h8::channel {

QString ChannelKey(const std::filesystem::path& appDir) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(appDir, ec);
    // Case does not tell folders apart on Windows.
    const QString text = QString::fromStdWString((ec ? appDir : folder).wstring()).toLower();
    wchar_t user[257] = {};
    DWORD size = 257;
    if (!GetUserNameW(user, &size)) user[0] = 0;
    QByteArray bytes = QString::fromWCharArray(user).toUtf8() + '\0' + text.toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
}

QString ChannelName(const std::filesystem::path& appDir) {
    // A pipe name: \\.\pipe\h8monitor-…, with a user-only ACL from the server.
    return QStringLiteral("h8monitor-") + ChannelKey(appDir);
}

}  // namespace h8::channel
