// The output file of an extracted entry, written so that no data are lost on failure: the
// entry goes to a new temporary file beside its target, which replaces the target only after
// the entry's data decoded and matched their checksum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "archive/output_path.h"
#include "codec/engine.h"
#include "platform/platform.h"

class OutputFile {
  public:
    OutputFile() = default;
    // Discards a file that was neither committed nor discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares the file for path (system code page, backslashes), whose components from
    // offset belowDestination on come from the stored name. Refuses a symbolic link or
    // junction at any existing one of those components and anything but a plain, writable
    // file (or nothing) at path; makes the missing directories; creates a new temporary file
    // in path's directory. false when any of this fails: nothing is created then but the
    // directories.
    bool Open(const char* path, size_t belowDestination);
    // The decoder's target: one platform write per call, answering the bytes written.
    OutputTarget Target();
    // Dates the temporary file (DOS date and time as local time), flushes it to the disk,
    // closes it and renames it over the target. false, with the temporary file removed and
    // the target untouched, when the flush or the rename fails.
    bool Commit(uint16_t dosDate, uint16_t dosTime);
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

  private:
    platform::FileHandle handle_ = platform::kNoFile;
    char target_[kOutputPathCapacity] = {};
    char temporary_[kOutputPathCapacity] = {};
};
