// Running a built program as a child process with pipes for its standard handles, the one way
// the end-to-end tests start programs (POSIX: fork and exec; Win32: CreateProcessA).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

struct ProcessOptions {
    std::string program;  // the file to run, in the system's path form
    std::string argv0;    // the program's name as invoked; program when empty
    std::vector<std::string> arguments;
    std::string input;     // RunProcess: given on standard input, which then ends
    bool noInput = false;  // no standard input handle at all
    std::string workDir;   // the current directory; the test's own when empty
    std::string tempDir;   // the temporary directory the program is given; inherited when empty
    bool separateErrors = false;  // standard error on a pipe of its own, else with the output
    // POSIX: when not 0, the largest file the program may write (RLIMIT_FSIZE), with SIGXFSZ
    // ignored, so that a write beyond it falls short as on a full disk. Win32: not supported.
    uint64_t fileSizeLimit = 0;
};

struct ProcessResult {
    int exitCode = -1;   // 128 + the signal for a program ended by a signal (POSIX)
    std::string output;  // standard output (and error, unless separate); "\r\n" turned into "\n"
    std::string errors;  // standard error when separate; "\r\n" turned into "\n"
};

// A program started with pipes: its input stays open for Type until CloseInput, its output
// can be waited for piece by piece. On Win32 it shares the test's console, so a console control
// event reaches it. (options.input is not used: Type gives the input.)
class ChildProcess {
  public:
    explicit ChildProcess(const ProcessOptions& options);
    // Ends the input and waits for the program, should the test not have done so.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    // Why the program could not be started, in words; empty when it was.
    std::string startFailure() const;
    // Writes keys to the program's standard input; CloseInput ends it.
    void Type(const std::string& keys);
    void CloseInput();
    // Reads the output until text has appeared in it; false when the output ended first.
    bool ReadUntil(const std::string& text);
    // Reads the output to its end and waits for the program (on Win32 ending it after a
    // minute, should it hang): its exit status. A second call answers the same.
    int Wait();
    // Ends the program at once, as a kill does (POSIX: SIGKILL; Win32: TerminateProcess),
    // unless it has ended already.
    void Kill();
    std::string output() const;
    std::string errors() const;

    struct State;  // the platform's handles and what was read

  private:
    std::unique_ptr<State> state_;
};

// Runs the program with options.input on its standard input, which then ends, to its end.
inline ProcessResult RunProcess(const ProcessOptions& options) {
    ChildProcess child(options);
    ProcessResult result;
    if (!child.started()) {
        result.errors = child.startFailure();
        if (!options.separateErrors) result.output = result.errors;
        return result;
    }
    child.Type(options.input);
    child.CloseInput();
    result.exitCode = child.Wait();
    result.output = child.output();
    result.errors = child.errors();
    return result;
}

}  // namespace test_support
