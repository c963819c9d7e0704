// The temporary directory, by one rule for every program: where the update program stages its
// archive, and where zkarc keeps copies of standard input and of an update program's archive
// and checks an archive made in memory.
#pragma once

#include <string>

namespace platform {

// The temporary directory as the environment names it, in the system's path form (backslashes)
// without a separator at the end, not yet checked: POSIX, the first of TMPDIR, TMP, TEMP and
// TEMPDIR that is set and not empty, else /tmp; Win32, GetTempPath's answer (TMP, else TEMP,
// else the user's profile or the Windows directory). Empty when the system names none. When
// variable is given, it receives the variable the directory came from, or "" for the system's
// default.
std::string TemporaryDirectoryPath(std::string* variable = nullptr);

// TemporaryDirectoryPath, checked: false, with a message that names the directory, where it
// came from and the system's reason, when it is not a directory that can be used.
bool FindTemporaryDirectory(std::string* directory, std::string* error);

}  // namespace platform
