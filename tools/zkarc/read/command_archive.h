// The archive that list, test and extract read: a path, an update program (read through the
// archive it carries), or a copy of standard input; opened with the reader, and the reader's
// failures told in the user's words.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/zkarc/read/console_reader.h"
#include "tools/zkarc/read/spooled_input.h"
#include "tools/zkarc/read/update_program.h"

class CommandArchive {
  public:
    explicit CommandArchive(const std::string& archive) : archive_(archive) {}

    bool fromStdin() const { return archive_ == "-"; }
    // The archive's name in messages.
    std::string shown() const { return fromStdin() ? "standard input" : archive_; }

    // Opens the archive; a failure is reported and answers false with the exit status. A file
    // that the reader's own mark test refuses is "not an archive" (status 9); an empty one is
    // said to be empty (the reader fails it while priming its input: status 7).
    bool Open(ConsoleReader& reader, int* exitCode);
    // Prints what an update program is made for, before its entries; a delta update's base
    // too.
    void ShowIdentity(std::FILE* out) const;
    // What a delta update removes; nullptr for anything else.
    const payload::RemovalList* removals() const { return program_.removals(); }
    // Reports a failure of the reader, in an entry (entry not empty) or while opening; answers
    // the exit status.
    int Report(const ConsoleReader& reader, int32_t code, const std::string& entry) const;

  private:
    std::string archive_;
    std::unique_ptr<SpooledInput> spool_;
    ProgramArchive program_;  // outlives the reader, which reads its file
};
