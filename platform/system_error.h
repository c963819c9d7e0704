// The operating system's own reason for the last failed call, as a number kept at the moment of
// the failure and as the system's text for it, for messages to the user.
#pragma once

#include <string>

namespace platform {

// The reason of the calling thread's last failed system call: errno on POSIX, GetLastError()
// on Win32. Read it right after the failure, before any other call can change it.
int LastSystemError();
// Sets that reason to 0, so that a failure without a reason of the system's (a write that
// fell short) is not given a stale one.
void ClearSystemError();
// The system's text for a reason from LastSystemError ("No such file or directory"), without
// a line end; empty for 0.
std::string SystemErrorText(int code);
// The text of the calling thread's last failed system call: SystemErrorText(LastSystemError()).
std::string LastSystemErrorText();

}  // namespace platform
