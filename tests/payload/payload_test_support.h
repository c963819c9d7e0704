// Update programs for the tests, made from any archive bytes (damaged ones too), which zkarc sfx
// would not pack: the POSIX stub with the archive appended behind a version 1 trailer.
#pragma once

#include <string>

namespace test_support {

// Writes the update program outPath: the stub program (less any archive and trailer it already
// carries, so a finished update program can serve as the stub), the archive, the trailer; the
// result gets the stub's permission bits. Paths as the C runtime takes them. false with a
// reason in *error when a file cannot be read or written.
bool BuildUpdateProgram(const char* stubPath, const char* archivePath, const char* outPath,
                        std::string* error);

}  // namespace test_support
