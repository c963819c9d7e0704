// A private temporary copy of a file (the update program's carried archive; zkarc's copies of
// standard input and of an update program's archive): written into a new directory of its own
// inside the temporary directory, which nobody but the program's user can enter, and read from
// there without a moment in which someone else could swap, plant or change a file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace platform {

// Characters the private directory adds to a path: a separator and its name.
inline constexpr size_t kPrivateDirectoryNameLength = 13;

class PrivateTemporaryFile {
  public:
    PrivateTemporaryFile() = default;
    // Removes what Create made, as Remove does.
    ~PrivateTemporaryFile();
    PrivateTemporaryFile(const PrivateTemporaryFile&) = delete;
    PrivateTemporaryFile& operator=(const PrivateTemporaryFile&) = delete;

    // Makes a new directory in temporaryDirectory (system form, no trailing separator) that
    // only its owner may read, write or enter (POSIX: mkdtemp; Win32: a unique name, the
    // directory held open so that it cannot be renamed or replaced), and creates the file
    // name in it for writing. false when either fails; nothing is left behind then.
    bool Create(const char* temporaryDirectory, const char* name);
    // The file for writing, until CloseForReading.
    FileHandle file() const { return file_; }
    // Ends the writing. The path of ReadingPath then reaches exactly the file written, whatever
    // is renamed or planted in the temporary directory meanwhile (POSIX: through the held
    // descriptor of the private directory).
    void CloseForReading();
    const char* ReadingPath() const { return readingPath_; }
    // Removes the file and the private directory (results not examined).
    void Remove();

  private:
    FileHandle file_ = kNoFile;
    intptr_t directory_ = -1;  // the private directory, held open
    char directoryPath_[512] = {};
    char name_[64] = {};
    char readingPath_[512] = {};
};

}  // namespace platform
