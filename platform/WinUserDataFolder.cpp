/*
 * Takes Qt's generic data location as the user data folder, passed as UTF-16 to keep non-ASCII
 * names.
 */
#include <QStandardPaths>

#include "platform/AppFolder.h"

namespace h8::platform {

std::filesystem::path UserDataFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(data.toStdU16String());
}

}  // namespace h8::platform
