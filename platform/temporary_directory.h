// The temporary directory as the C++ library finds it, for the programs' temporary files (zkarc:
// copies of standard input and of an update program's archive, the check of an archive made in
// memory), with a clear message when it cannot be used.
#pragma once

#include <string>

namespace platform {

// The temporary directory in the system's path form, without a separator at the end: TMPDIR
// (also TMP, TEMP, TEMPDIR) on POSIX, else /tmp; TMP or TEMP on Windows, as the system tells.
// false, with a message that names the directory, where it came from and the system's reason,
// when it is not a directory that can be used.
bool FindTemporaryDirectory(std::string* directory, std::string* error);

}  // namespace platform
