// Update programs for the tests, made from any archive bytes (damaged ones too), which zkarc sfx
// would not pack: the POSIX stub with the archive appended behind a version 1 trailer; and delta
// updates made from update programs of either kind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/program_layout.h"
#include "payload/removal_list.h"

namespace test_support {

// Writes the update program outPath: the stub program (less any archive and trailer it already
// carries, so a finished update program can serve as the stub), the archive, the trailer; the
// result gets the stub's permission bits. Paths as the C runtime takes them. false with a
// reason in *error when a file cannot be read or written.
bool BuildUpdateProgram(const char* stubPath, const char* archivePath, const char* outPath,
                        std::string* error);

// The whole program file of a plan with its archive, its Windows header checksum set.
std::vector<uint8_t> AssemblePlan(const payload::ProgramPlan& plan,
                                  std::span<const uint8_t> archive);

// Makes the update program at programPath (Win32 or POSIX, as zkarc sfx or BuildUpdateProgram
// made it) a delta update that carries removals, laid out as zkarc sfx lays one out
// (payload/program_layout.h), with the same archive and texts. false with a reason in *error
// when it is no update program or cannot be read or written.
bool MakeDeltaUpdate(const char* programPath, const payload::RemovalList& removals,
                     std::string* error);

}  // namespace test_support
