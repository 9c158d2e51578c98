#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include "channel/ChannelName.h"

namespace h8::channel {

QString ChannelKey(const std::filesystem::path& appDir) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(appDir, ec);
    const std::u8string text = (ec ? appDir : folder).u8string();
    QByteArray bytes = QByteArray::number(static_cast<qulonglong>(::getuid())) + '\0';
    bytes.append(reinterpret_cast<const char*>(text.data()), static_cast<qsizetype>(text.size()));
    return QString::fromLatin1(
        QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16));
}

QString ChannelName(const std::filesystem::path& appDir) {
    // Qt makes the runtime folder (mode 0700) when XDG_RUNTIME_DIR names none.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("h8monitor-") + ChannelKey(appDir) +
                                  QStringLiteral(".sock"));
}

}  // namespace h8::channel
