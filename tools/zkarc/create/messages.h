// zkarc's messages on standard error, "zkarc: WHAT: REASON", and the exit status that goes with
// them (tools/zkarc/create/exit_status.h). The reason is the system's own text when a system call
// failed; the archive's status number follows in parentheses, for scripts.
#pragma once

#include <cstdint>
#include <string>

// Prints "zkarc: message" on standard error and answers kExitFatal.
int Fail(const std::string& message);
// Prints "zkarc: warning: message" on standard error.
void Warn(const std::string& message);

// The reason of an archive status: the system's text for systemError when it is not 0, else
// the status's own text; then " (status N)". "No such file or directory (status 3)".
std::string Reason(int32_t code, int systemError);
// Why the archive reader cannot open an archive at path (system form), or empty when it can:
// it takes paths of at most 255 bytes, however long the full path they lead to may be.
std::string ReaderPathRefusal(const std::string& path);
// The exit status for a failure with an archive status: out of memory, interrupted (by the
// signal noted), or fatal.
int ExitStatusFor(int32_t code);
// The exit status for the interrupt that was noted: 130 for SIGINT, 143 for SIGTERM, 128 and
// the signal's number for any other.
int InterruptedExitStatus();
