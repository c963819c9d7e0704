// The output file of an extracted entry, written so that no data are lost on failure: the
// entry goes to a new temporary file beside its target, which replaces the target only after
// the entry's data decoded and matched their checksum.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/decode/engine.h"
#include "output/output_path.h"
#include "platform/directory.h"
#include "platform/platform.h"

// The decoder's target for a file open for writing: one platform write per call, answering the
// bytes written.
OutputTarget FileTarget(platform::FileHandle handle);
// A new pseudo-random number for each temporary name.
uint32_t NextTemporaryNumber();

class OutputFile {
  public:
    OutputFile() = default;
    // Discards a file that was neither committed nor discarded.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Prepares the file for path (system code page, backslashes), whose components from
    // offset belowDestination on come from the stored name. The destination (path up to that
    // offset) is opened once; each component below it is entered through the directory above,
    // made when missing, and refused when it is or becomes a symbolic link or junction; the
    // directory of the file stays held until the file is committed or discarded, so the
    // temporary file and its rename never leave it. Refuses anything but a plain, writable
    // file (or nothing) at path. false when any of this fails: nothing is created then but
    // the directories.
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
    platform::HeldDirectory directory_;         // the directory of the target, while a file is open
    char target_[kOutputPathCapacity] = {};     // the target's name in that directory
    char temporary_[kOutputPathCapacity] = {};  // the temporary file's name there
};
