// Journals of the tests' own making: a journal as a run in a given directory would write it,
// for the tests that plant, damage or move one.
#pragma once

#include <filesystem>
#include <string>

#include "install/journal.h"
#include "platform/file_identity.h"

namespace test_journal {

// A fixed token, as a run's would be.
inline constexpr const char* kToken = "0123456789abcdef";

// The name of one of the run's files: "~zk", the token, then rest ("0.old").
inline std::string RunName(const std::string& rest, const std::string& token = kToken) {
    return "~zk" + token + rest;
}

// A journal (no entries yet) of a run that wrote it into directory (a native path).
inline Journal JournalFor(const std::filesystem::path& directory,
                          const std::string& token = kToken) {
    Journal journal;
    journal.token = token;
    platform::IdentityOf(directory, &journal.destination);
    return journal;
}

// An entry for a target that existed: its identity is that of the file at native (what the
// run would have moved to the backup).
inline JournalFile ExistingTarget(const std::string& path, const std::string& staged,
                                  const std::string& backup, const std::filesystem::path& native) {
    JournalFile file{path, staged, backup, true, {}};
    platform::IdentityOf(native, &file.identity);
    return file;
}

}  // namespace test_journal
