#include <QStandardPaths>

#include "session/AppFolder.h"

namespace h8::session {

std::filesystem::path UserDataFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdU16String());
}

}  // namespace h8::session
