#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace e2e {
namespace {

// Only a safety limit for a program that hangs; no test depends on how fast anything is.
constexpr auto kPatience = std::chrono::seconds(60);

}  // namespace

PtySession::PtySession(const Options& options) {
    struct winsize size = {};
    size.ws_row = 40;
    size.ws_col = 100;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &start_);
    if (!options.echoBeforeStart) {
        start_.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(slave_, TCSANOW, &start_);
    }
    if (!options.typedAhead.empty()) Type(options.typedAhead);

    std::vector<std::string> words = {options.argv0.empty() ? options.program : options.argv0};
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    child_ = ::fork();
    if (child_ == 0) {
        ::setsid();
        ::ioctl(slave_, TIOCSCTTY, 0);
        ::dup2(slave_, 0);
        ::dup2(slave_, 1);
        ::dup2(slave_, 2);
        ::close(master_);
        ::close(slave_);
        struct rlimit noCore = {0, 0};  // SIGQUIT must not leave a core file behind
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(126);
        if (!options.tempDir.empty()) ::setenv("TMPDIR", options.tempDir.c_str(), 1);
        ::execv(options.program.c_str(), argv.data());
        ::_exit(127);
    }
}

PtySession::~PtySession() {
    if (child_ > 0 && status_ < 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

void PtySession::Type(const std::string& keys) {
    size_t done = 0;
    while (done < keys.size()) {
        ssize_t put = ::write(master_, keys.data() + done, keys.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        done += static_cast<size_t>(put);
    }
}

bool PtySession::ReadSome(int waitMs) {
    struct pollfd wait = {master_, POLLIN, 0};
    int ready = ::poll(&wait, 1, waitMs);
    if (ready <= 0) return true;
    char buffer[4096];
    ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got > 0) raw_.append(buffer, static_cast<size_t>(got));
    return got > 0 || (got < 0 && errno == EINTR);
}

void PtySession::Drain() {
    for (;;) {
        struct pollfd wait = {master_, POLLIN, 0};
        if (::poll(&wait, 1, 0) <= 0 || !ReadSome(0)) return;
    }
}

bool PtySession::Reap() {
    int status;
    if (status_ < 0 && ::waitpid(child_, &status, WNOHANG) == child_) {
        status_ = status;
        Drain();  // whatever the program wrote last is still in the terminal
    }
    return status_ >= 0;
}

bool PtySession::WaitFor(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Screen().find(text) == std::string::npos) {
        if (Reap()) return Screen().find(text) != std::string::npos;
        if (std::chrono::steady_clock::now() > deadline) return false;
        ReadSome(50);
    }
    return true;
}

int PtySession::WaitForExit() {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!Reap() && std::chrono::steady_clock::now() < deadline) ReadSome(50);
    if (status_ < 0) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

void PtySession::Signal(int signal) {
    ::kill(child_, signal);
}

std::string PtySession::Screen() const {
    std::string text;
    for (size_t i = 0; i < raw_.size(); ++i) {
        if (raw_[i] == '\r' && i + 1 < raw_.size() && raw_[i + 1] == '\n') continue;
        text.push_back(raw_[i]);
    }
    return text;
}

struct termios PtySession::Settings() const {
    struct termios now = {};
    ::tcgetattr(slave_, &now);
    return now;
}

}  // namespace e2e
