#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace h8::settings {

struct FileBytes {
    enum class Status { Ok, Missing, Failed };
    Status status = Status::Missing;
    std::string bytes;
    std::string error;  // why, when Failed
};

// The whole content of a file.  A file that does not exist is Missing, not
// Failed; anything else that stops the read (no permission, or not a regular
// file: a directory, a FIFO, a device) is Failed, at once, without waiting.
FileBytes ReadWholeFile(const std::filesystem::path& path);

// Replaces the content of `path` whole: the bytes go to a new file in the
// same folder, are flushed to the disk and the new file is renamed over the
// old one, so a crash or a failed write leaves the previous content.  The
// old file's permissions are kept where possible.  On failure returns false,
// sets `error` and leaves no temporary file behind.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes,
                         std::string& error);

}  // namespace h8::settings
