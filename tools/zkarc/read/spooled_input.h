// An archive read from standard input ("-" as the archive). The reader takes its archive by
// path, so standard input is first copied into a file of its own in a new directory inside
// the temporary directory that only the user can enter (platform::PrivateTemporaryFile, as the
// update program stages its archive): nobody can change the copy while it is read, and it is
// removed with its directory when the command ends. The copy is read as one volume, with no volume
// files looked for beside it.
#pragma once

#include <string>

#include "platform/private_temporary_file.h"

class SpooledInput {
  public:
    // Copies standard input; false, with the reason in *error, when it cannot be stored.
    bool Fill(std::string* error);
    // The copy's path in the system's form, for ArchiveReader::Open.
    const char* path() const { return staged_.ReadingPath(); }

  private:
    platform::PrivateTemporaryFile staged_;
};
