// Runs one of the built programs with arguments, its output captured in files.
#pragma once

#include <string>
#include <vector>

struct ProgramResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// The path of a built program (ZK_BIN_DIR, with ".exe" on Win32) in the system's path form.
std::string BuiltProgram(const std::string& name);

// Runs program with arguments; standard input is empty (not a terminal), standard output and
// standard error go to files in workDirectory, which is also the program's current directory.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workDirectory);
