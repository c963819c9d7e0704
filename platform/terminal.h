// The console as a line-oriented command-line program uses it: whether a stream is a terminal,
// lines typed by the user, and output of UTF-8 text.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// true when stream (stdin, stdout or stderr) is an interactive terminal or console.
bool IsTerminal(std::FILE* stream);
// Reads one line from standard input, without its line end. false at the end of the input, or
// once an interrupt has been noted (platform/interrupt.h): on POSIX a read waiting for the user
// returns at the interrupt when the guard breaks waits.
bool ReadLine(std::string* line);
// Prepares standard output for UTF-8 text (the console's output code page on Win32).
void PrepareOutput();
// Makes stream (stdin or stdout) carry bytes unchanged: no line-end translation on Win32.
void SetBinaryMode(std::FILE* stream);

}  // namespace platform
