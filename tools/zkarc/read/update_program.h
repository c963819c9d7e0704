// Update programs as zkarc reads them: the archive an update program carries, staged in a file
// of its own for the reader, and what a delta update removes.
#pragma once

#include <optional>
#include <string>

#include "payload/removal_list.h"
#include "platform/private_temporary_file.h"
#include "tools/zkarc/sfx/program_identity.h"

// The archive to read for a path given to list, test or extract: the path itself, or, for an
// update program, its archive written to a private temporary file for as long as this lives.
class ProgramArchive {
  public:
    // false with the reason when the path is an update program whose archive cannot be had,
    // or a delta update whose removal list is damaged.
    bool Prepare(const std::string& path, std::string* error);
    // The path to open (in the archive layer's form), and whether it is one file only.
    const std::string& path() const { return path_; }
    bool carried() const { return carried_; }
    // What the update program is made for; nullptr for an archive, or when its texts cannot be
    // read.
    const ProgramIdentity* identity() const { return identity_ ? &*identity_ : nullptr; }
    // What a delta update removes; nullptr for any other program and for an archive.
    const payload::RemovalList* removals() const { return removals_ ? &*removals_ : nullptr; }

  private:
    std::string path_;
    bool carried_ = false;
    std::optional<ProgramIdentity> identity_;
    std::optional<payload::RemovalList> removals_;
    platform::PrivateTemporaryFile staged_;
};
