// Child processes on POSIX: fork, the pipes put in place of the standard handles, exec.
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "support/child_process.h"
#include "support/test_support.h"

namespace test_support {

struct ChildProcess::State {
    pid_t child = -1;
    int input = -1;
    int pipes[2] = {-1, -1};  // the output, and standard error when separate
    std::string text[2];
    int exitCode = -1;
    bool waited = false;

    // Reads what the open pipes deliver, waiting for something to arrive; a pipe that ends is
    // closed. false once every pipe has ended.
    bool ReadSome() {
        pollfd polled[2];
        int count = 0;
        for (int fd : pipes) {
            if (fd >= 0) polled[count++] = {fd, POLLIN, 0};
        }
        if (count == 0) return false;
        if (::poll(polled, static_cast<nfds_t>(count), -1) < 0) return errno == EINTR;
        for (int i = 0; i < count; ++i) {
            if (polled[i].revents == 0) continue;
            const int which = polled[i].fd == pipes[0] ? 0 : 1;
            char buffer[4096];
            const ssize_t got = ::read(pipes[which], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                ::close(pipes[which]);
                pipes[which] = -1;
            } else {
                text[which].append(buffer, static_cast<size_t>(got));
            }
        }
        return true;
    }
};

namespace {

// In the child after fork: the standard handles, the directory, the environment and the
// limit, then the program. Never returns.
[[noreturn]] void Exec(const ProcessOptions& options, int input[2], int output[2], int errors[2],
                       char** argv) {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    ::dup2(errors[1] >= 0 ? errors[1] : output[1], 2);
    for (int fd : {input[0], input[1], output[0], output[1], errors[0], errors[1]}) {
        if (fd > 2) ::close(fd);
    }
    if (options.noInput) ::close(0);
    if (!options.workDir.empty() && ::chdir(Native(options.workDir).c_str()) != 0) ::_exit(126);
    if (!options.tempDir.empty()) ::setenv("TMPDIR", Native(options.tempDir).c_str(), 1);
    if (options.fileSizeLimit != 0) {
        const auto bytes = static_cast<rlim_t>(options.fileSizeLimit);
        struct rlimit limit = {bytes, bytes};
        ::signal(SIGXFSZ, SIG_IGN);  // kept across exec: the write fails with EFBIG instead
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
    }
    ::execv(Native(options.program).c_str(), argv);
    ::_exit(127);
}

}  // namespace

ChildProcess::ChildProcess(const ProcessOptions& options) : state_(new State) {
    std::vector<std::string> words = {options.argv0.empty() ? Native(options.program)
                                                            : options.argv0};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int input[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
    if (::pipe(input) != 0 || ::pipe(output) != 0) return;
    if (options.separateErrors && ::pipe(errors) != 0) return;
    // A program that ends before it read its input must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    state_->child = ::fork();
    if (state_->child == 0) Exec(options, input, output, errors, argv.data());
    for (int fd : {input[0], output[1], errors[1]}) {
        if (fd >= 0) ::close(fd);
    }
    state_->input = input[1];
    state_->pipes[0] = output[0];
    state_->pipes[1] = errors[0];
    if (state_->child < 0) {
        CloseInput();
        for (int& fd : state_->pipes) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }
}

ChildProcess::~ChildProcess() {
    CloseInput();
    if (started()) Wait();
}

bool ChildProcess::started() const {
    return state_->child > 0;
}

std::string ChildProcess::startFailure() const {
    return started() ? std::string() : "could not start the program (no pipe or fork)";
}

void ChildProcess::Type(const std::string& keys) {
    if (state_->input < 0 || keys.empty()) return;
    // A few bytes: they fit into the pipe whether or not the program reads them.
    [[maybe_unused]] ssize_t put = ::write(state_->input, keys.data(), keys.size());
}

void ChildProcess::CloseInput() {
    if (state_->input >= 0) ::close(state_->input);
    state_->input = -1;
}

bool ChildProcess::ReadUntil(const std::string& text) {
    while (state_->text[0].find(text) == std::string::npos) {
        if (!state_->ReadSome()) return false;
    }
    return true;
}

int ChildProcess::Wait() {
    if (state_->waited || !started()) return state_->exitCode;
    while (state_->ReadSome()) {
    }
    int status = 0;
    while (::waitpid(state_->child, &status, 0) < 0 && errno == EINTR) {
    }
    state_->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    state_->waited = true;
    return state_->exitCode;
}

void ChildProcess::Kill() {
    if (state_->child > 0 && !state_->waited) ::kill(state_->child, SIGKILL);
}

std::string ChildProcess::output() const {
    return state_->text[0];
}

std::string ChildProcess::errors() const {
    return state_->text[1];
}

}  // namespace test_support
