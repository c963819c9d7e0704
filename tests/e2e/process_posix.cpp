// Running the update program with pipes, and making update programs, on POSIX.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "e2e_support.h"
#include "frontend/platform/payload_trailer.h"
#include "platform/test_support.h"

namespace e2e {

ProcessResult RunProcess(const ProcessOptions& options) {
    ProcessResult result;
    const std::string program = test_support::Native(options.program);
    const std::string workDir = test_support::Native(options.workDir);
    const std::string tempDir = test_support::Native(options.tempDir);
    std::vector<std::string> words = {options.argv0.empty() ? program : options.argv0};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) return result;
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::close(input[0]);
        ::close(input[1]);
        ::close(output[0]);
        ::close(output[1]);
        if (options.noInput) ::close(0);
        if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
        if (!tempDir.empty()) ::setenv("TMPDIR", tempDir.c_str(), 1);
        if (options.fileSizeLimit != 0) {
            const auto bytes = static_cast<rlim_t>(options.fileSizeLimit);
            struct rlimit limit = {bytes, bytes};
            ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails with EFBIG instead
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // The answer is a few bytes: it fits into the pipe before the program reads anything.
    std::signal(SIGPIPE, SIG_IGN);
    if (!options.input.empty()) {
        [[maybe_unused]] ssize_t put =
            ::write(input[1], options.input.data(), options.input.size());
    }
    ::close(input[1]);
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        result.output.append(buffer, static_cast<size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool MakeUpdateProgram(const std::vector<uint8_t>& archive, const std::string& path) {
    const std::string archivePath = path + ".q";
    if (!test_support::WriteBytes(archivePath, archive)) return false;
    std::string error;
    bool made = platform::BuildUpdateProgram(test_support::Native(StubFile()).c_str(),
                                             test_support::Native(archivePath).c_str(),
                                             test_support::Native(path).c_str(), &error);
    ::unlink(test_support::Native(archivePath).c_str());
    return made;
}

}  // namespace e2e
