// Helpers for the end-to-end tests of the update program: where the built programs are, what
// the program prints, running it with piped input, and making update programs that carry an
// archive of the test's own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// The files the build made, as paths this program can open (on Win32 under Wine, Z:\...).
std::string TamupdFile();                             // the update program with the default payload
std::string StubFile();                               // the update program without an archive
std::string ProductFile(const std::string& variant);  // product/<variant>/TAMBERLY.EXE
std::string PayloadSourceDir();                       // resources/payload in the source tree
// The stored names of the default payload, in archive order (backslashes).
std::vector<std::string> PayloadNames();

// What the program prints before it waits for the answer, and its fixed closing texts.
extern const char* const kIntroduction;
extern const char* const kBanner;
extern const char* const kSuccess;        // message 9
extern const char* const kStagingFailed;  // message 8
extern const char* const kNotConfirmed;   // message 11 with the display name
extern const char* const kNoAnswer;

// The program's output for a successful run of the default payload after the introduction.
std::string SuccessReport();

struct ProcessResult {
    int exitCode = -1;   // 128 + the signal for a program ended by a signal (POSIX)
    std::string output;  // standard output and error, with "\r\n" turned into "\n"
};

struct ProcessOptions {
    std::string program;  // the file to run
    std::string argv0;    // the program's name as invoked; program when empty
    std::vector<std::string> arguments;
    std::string input;     // given on standard input, which then ends
    bool noInput = false;  // no standard input handle at all
    std::string workDir;   // the current directory
    std::string tempDir;   // the temporary directory the program is given
    // POSIX: when not 0, the largest file the program may write (RLIMIT_FSIZE), with SIGXFSZ
    // ignored, so that a write beyond it falls short as on a full disk. Win32: not supported.
    uint64_t fileSizeLimit = 0;
};

ProcessResult RunProcess(const ProcessOptions& options);

#ifdef _WIN32
// The current environment with TMP and TEMP naming tempDir: the block CreateProcessA takes.
std::vector<char> EnvironmentWithTemp(const std::string& tempDir);
#endif

// Writes an update program to path that carries archive instead of the default payload.
// POSIX: the stub with the archive appended; Win32: a copy of tamupd.exe whose IDR_QFILE
// resource is replaced. false on failure.
bool MakeUpdateProgram(const std::vector<uint8_t>& archive, const std::string& path);

bool CopyFileBytes(const std::string& from, const std::string& to);
std::vector<uint8_t> FileBytes(const std::string& path);  // empty when unreadable

}  // namespace e2e
