// Update programs as zkarc reads them: the archive an update program carries, staged in a file
// of its own for the reader.
#pragma once

#include <optional>
#include <string>

#include "platform/private_temporary_file.h"
#include "tools/zkarc/sfx/program_identity.h"

// The archive to read for a path given to list, test or extract: the path itself, or, for an
// update program, its archive written to a private temporary file for as long as this lives.
class ProgramArchive {
  public:
    // false with the reason when the path is an update program whose archive cannot be had.
    bool Prepare(const std::string& path, std::string* error);
    // The path to open (in the archive layer's form), and whether it is one file only.
    const std::string& path() const { return path_; }
    bool carried() const { return carried_; }
    // What the update program is made for; nullptr for an archive, or when its texts cannot be
    // read.
    const ProgramIdentity* identity() const { return identity_ ? &*identity_ : nullptr; }

  private:
    std::string path_;
    bool carried_ = false;
    std::optional<ProgramIdentity> identity_;
    platform::PrivateTemporaryFile staged_;
};
