#include "AppendFile.h"

#include <windows.h>
#include <io.h>

#include <QFile>

namespace h8::platform {

struct AppendFile::Native {
    explicit Native(const std::filesystem::path& path) : file(path) {}
    QFile file;
};

AppendFile::AppendFile(std::filesystem::path path)
    : path_(std::move(path)), native_(std::make_unique<Native>(path_)) {}

AppendFile::~AppendFile() = default;

AppendFile::AppendFile(AppendFile&&) noexcept = default;
AppendFile& AppendFile::operator=(AppendFile&&) noexcept = default;

bool AppendFile::Open() {
    QFile& file = native_->file;
    file.close();
    // Binary: every line carries its own line end.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error_ = file.errorString().toStdString();
        return false;
    }
    // A pipe or a device under the file's name takes no log line.
    const int fd = file.handle();
    const auto handle = fd >= 0 ? reinterpret_cast<HANDLE>(::_get_osfhandle(fd)) : nullptr;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        ::GetFileType(handle) != FILE_TYPE_DISK) {
        file.close();
        error_ = "not a regular file";
        return false;
    }
    return true;
}

bool AppendFile::IsEmpty() {
    // Opened for appending, the file stands at its end.
    return native_->file.isOpen() && native_->file.pos() == 0;
}

bool AppendFile::Write(std::string_view bytes) {
    QFile& file = native_->file;
    const qint64 before = file.pos();
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) == size) return true;
    error_ = file.errorString().toStdString();
    // A partial write would run into the next one: cut it off again.
    file.resize(before);
    return false;
}

void AppendFile::Close() {
    native_->file.close();
}

}  // namespace h8::platform
