// The system's reason for the last failed file operation of this thread.
#pragma once

#include <string>

// In the system's own words ("No such file or directory"); errno on POSIX, GetLastError on
// Win32.
std::string LastSystemError();
