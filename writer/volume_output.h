// Writes an archive as its bytes come: to temporary files beside the archive's name, split into
// volumes when asked, and renamed to the archive's names only by Commit. Until then whatever is
// at those names stays as it is; an output destroyed without Commit removes its temporary files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

class VolumeOutput {
  public:
    VolumeOutput() = default;
    ~VolumeOutput();
    VolumeOutput(const VolumeOutput&) = delete;
    VolumeOutput& operator=(const VolumeOutput&) = delete;

    // Creates the temporary first volume in the directory of path (system form, backslashes):
    // this is where an output that cannot be written fails, before any work. volumeSize: bytes
    // per volume (at least kMinVolumeSize), 0 for one file. false with the system's reason
    // (its words only) in *error.
    bool Open(const std::string& path, uint64_t volumeSize, std::string* error);
    // Appends bytes, starting further volumes (each with its 16-bit number) as they fill.
    bool Write(std::span<const uint8_t> bytes, std::string* error);
    // Flushes and closes the volume being written.
    bool Finish(std::string* error);

    // The temporary first volume; the later ones are named from it as the reader names them,
    // so that the reader can check the whole set before it is committed.
    const std::string& temporaryPath() const { return temporary_.front(); }
    size_t volumeCount() const { return temporary_.size(); }
    uint64_t bytesWritten() const { return total_; }
    // The volume being written, until Finish.
    platform::FileHandle file() const { return file_; }

    // Renames the temporary volumes to path and the names the reader derives from it,
    // replacing the files there. With removeStale, then removes the volumes of an older set at
    // those names beyond the new last one. The final names go to *names.
    bool Commit(bool removeStale, std::vector<std::string>* names, std::string* error);

  private:
    bool StartVolume(std::string* error);
    bool CloseVolume(std::string* error);

    std::string path_;
    uint64_t volumeSize_ = 0;
    std::vector<std::string> temporary_;
    platform::FileHandle file_ = platform::kNoFile;
    uint64_t inVolume_ = 0;  // bytes in the volume being written
    uint64_t total_ = 0;
    bool committed_ = false;
};

// Writes size bytes to file in pieces the platform takes at once. false on a failed write.
bool WriteAll(platform::FileHandle file, const uint8_t* data, size_t size);

// Whether the file at path (system form) starts as volume number of a set does: "ZK" for the
// first volume, else the 16-bit little-endian number.
bool StartsAsVolume(const std::string& path, int32_t number);
