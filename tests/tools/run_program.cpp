/*
 * Finds a built program and runs it as a child process, with standard input read from an empty
 * file and standard output and error sent to files in the work directory; the files are read back
 * once the child has ended. On Win32 a quoted command line and inheritable file handles go to
 * CreateProcessA. On POSIX one shell command, with cd and redirections, goes to std::system. The
 * exit code stays -1 if the process never starts (Win32) or does not exit normally (POSIX).
 */
#include "run_program.h"

#include <cstdlib>

#include "archive_test_support.h"
#include "platform/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#endif

namespace {

#ifdef _WIN32
// One argument as the C runtime's command-line parser takes it back.
std::string Quote(const std::string& argument) {
    // Backslashes are counted and written only once the next character is known, because they are
    // literal unless a quote follows. For a\"b the run of one backslash before the quote becomes
    // three, giving "a\\\"b".
    std::string quoted = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

HANDLE OpenForChild(const std::string& path, bool write) {
    // Inheritable, because CreateProcessA below passes TRUE for handle inheritance. Output files
    // are truncated by CREATE_ALWAYS, and the input file must already exist.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
#else
std::string Quote(const std::string& argument) {
    std::string quoted = "'";
    for (char c : argument) {
        // Inside single quotes nothing is special except the quote itself, so it is closed,
        // written escaped, then reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return quoted + "'";
}
#endif

}  // namespace

std::string BuiltProgram(const std::string& name) {
    const char* directory = std::getenv("ZK_BIN_DIR");
    // Without ZK_BIN_DIR the programs are looked for in the current directory.
    std::string path = directory ? directory : ".";
#ifdef _WIN32
    // Under Wine the build directory is a Unix path; drive Z: is the Unix root.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path + "\\" + name + ".exe";
#else
    return test_support::Native(path) + "/" + name;
#endif
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workDirectory) {
    const std::string outPath = workDirectory + "\\stdout.txt";
    const std::string errPath = workDirectory + "\\stderr.txt";
    const std::string inPath = workDirectory + "\\stdin.txt";
    // Created first so that OpenForChild can open it with OPEN_EXISTING and the child reads an
    // empty file, not a terminal.
    archive_test::WriteText(inPath, "");
    ProgramResult result;
#ifdef _WIN32
    std::string commandLine = Quote(program);
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += Quote(argument);
    }
    HANDLE in = OpenForChild(inPath, false);
    HANDLE out = OpenForChild(outPath, true);
    HANDLE err = OpenForChild(errPath, true);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process = {};
    // CreateProcessA may write into its command-line buffer, so it gets a writable copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       workDirectory.c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
#else
    std::string command =
        "cd " + Quote(test_support::Native(workDirectory)) + " && " + Quote(program);
    for (const std::string& argument : arguments) command += " " + Quote(argument);
    command += " <" + Quote(test_support::Native(inPath)) + " >" +
               Quote(test_support::Native(outPath)) + " 2>" + Quote(test_support::Native(errPath));
    const int status = std::system(command.c_str());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    // Read only after the child has ended and, on Win32, after this process has closed its
    // handles.
    result.out = archive_test::ReadText(outPath);
    result.err = archive_test::ReadText(errPath);
    return result;
}
