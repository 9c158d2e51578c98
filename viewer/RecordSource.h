#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "workbench/MinMaxPyramid.h"
#include "workbench/Record.h"

namespace h8::viewer {

// The record on screen and its pyramids, read from a file and followed as it
// grows.  A file moved, replaced or cut shorter stops the following and is
// said once; what was read stays on screen until the file is read anew.
class RecordSource {
  public:
    RecordSource();

    // Reads `path` whole (nothing shown before on failure stays).
    workbench::ReadOutcome Open(const std::filesystem::path& path);
    // Reads `Path()` whole again, following it from there.
    workbench::ReadOutcome Reload();
    // What was appended; after Replaced, Shortened or Gone nothing is read
    // until Reload (the outcome is returned once, then Ok with nothing new).
    workbench::ReadOutcome Poll();

    bool HasFile() const { return reader_ != nullptr; }
    // False once the file stopped being the one that was read.
    bool Intact() const { return intact_; }
    const std::filesystem::path& Path() const { return path_; }

    const workbench::Record& Data() const { return *record_; }
    const workbench::MinMaxPyramid& Value1() const { return pyramid1_; }
    const workbench::MinMaxPyramid& Value2() const { return pyramid2_; }

  private:
    void Rebuild();
    void NoteTail(const workbench::ReadOutcome& out);

    std::filesystem::path path_;
    std::unique_ptr<workbench::RecordReader> reader_;
    // On the heap: the pyramids keep the address of its columns.
    std::unique_ptr<workbench::Record> record_;
    workbench::MinMaxPyramid pyramid1_, pyramid2_;
    bool intact_ = true;
    std::uint64_t tail_ = 0, sizeAtTail_ = 0;
};

// A tail this long without a line end is no row being written: the file is
// read again only once its size changed (each read would go over it whole).
inline constexpr std::uint64_t kLongTailBytes = 64 * 1024;

// Whether an outcome means the followed file is no longer the one read.
bool LostTheFile(workbench::ReadStatus status);

}  // namespace h8::viewer
