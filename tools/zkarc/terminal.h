// What zkarc needs of the console: whether a stream is a terminal, Ctrl-C, and lines typed by
// the user.
#pragma once

#include <cstdio>
#include <string>

namespace terminal {

// true when stream (stdin, stdout or stderr) is an interactive terminal or console.
bool IsTerminal(std::FILE* stream);
// Makes Ctrl-C set the interrupted flag instead of ending the process (POSIX: also SIGTERM and
// SIGHUP, unless they are ignored; Win32: also Ctrl-Break).
void InstallInterruptHandler();
bool Interrupted();
// Reads one line from standard input, without its line end. false at the end of the input
// or when Ctrl-C interrupted the read.
bool ReadLine(std::string* line);
// Prepares standard output for UTF-8 text (the console's output code page on Win32).
void PrepareOutput();

}  // namespace terminal
