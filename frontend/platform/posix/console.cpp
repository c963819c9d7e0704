// Key presses on POSIX: the terminal in non-canonical mode without echo, or the bytes of a
// pipe or file.
//
// The terminal's settings are saved once and put back by the destructor and by the handlers of
// the signals that end or stop the process, so an interrupted program never leaves the user's
// terminal without echo. Switching modes with TCSANOW keeps what was typed before: characters
// already waiting become readable one by one.
#include "frontend/platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Process-wide, since a signal handler needs them: the terminal's settings as found, the
// settings while keys are read, and whether the latter are in force.
struct termios gSaved;
struct termios gRaw;
volatile sig_atomic_t gActive = 0;
struct sigaction gOldEnding[sizeof kEndingSignals / sizeof kEndingSignals[0]];
struct sigaction gOldStop;
bool gStopInstalled = false;

void RestoreTerminal() {
    if (gActive) ::tcsetattr(kInput, TCSANOW, &gSaved);
}

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: give the terminal back, then let the signal end the
// process as it would have without us.
void OnEndingSignal(int signal) {
    RestoreTerminal();
    gActive = 0;
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as soon as this handler returns
}

// SIGTSTP (Ctrl+Z): give the terminal back while stopped, take it again when continued.
void OnStopSignal(int signal) {
    int savedErrno = errno;
    bool wasActive = gActive;
    RestoreTerminal();
    ::signal(signal, SIG_DFL);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);  // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    if (wasActive) ::tcsetattr(kInput, TCSANOW, &gRaw);
    errno = savedErrno;
}

// Installs handler for signal unless the signal is ignored (as under nohup), keeping the old
// action in *old. false when nothing was installed.
bool Install(int signal, void (*handler)(int), struct sigaction* old) {
    if (::sigaction(signal, nullptr, old) != 0 || old->sa_handler == SIG_IGN) return false;
    struct sigaction action = {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

struct KeyInput::State {
    bool valid = false;
    bool terminal = false;
    bool installed[sizeof kEndingSignals / sizeof kEndingSignals[0]] = {};
};

KeyInput::KeyInput() : state_(new State) {
    state_->valid = ::fcntl(kInput, F_GETFD) != -1;
    if (!state_->valid || ::tcgetattr(kInput, &gSaved) != 0) return;
    state_->terminal = true;
    gRaw = gSaved;
    gRaw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    gRaw.c_cc[VMIN] = 1;
    gRaw.c_cc[VTIME] = 0;
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        state_->installed[i] = Install(kEndingSignals[i], OnEndingSignal, &gOldEnding[i]);
    }
    gStopInstalled = Install(SIGTSTP, OnStopSignal, &gOldStop);
    gActive = 1;
    if (::tcsetattr(kInput, TCSANOW, &gRaw) != 0) gActive = 0;
}

KeyInput::~KeyInput() {
    if (state_->terminal) {
        RestoreTerminal();
        gActive = 0;
        for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
            if (state_->installed[i]) ::sigaction(kEndingSignals[i], &gOldEnding[i], nullptr);
        }
        if (gStopInstalled) ::sigaction(SIGTSTP, &gOldStop, nullptr);
        gStopInstalled = false;
    }
    delete state_;
}

bool KeyInput::Valid() const {
    return state_->valid;
}

int KeyInput::Next() {
    if (!state_->valid) return kEndOfInput;
    unsigned char byte;
    ssize_t got = ::read(kInput, &byte, 1);
    if (got == 1) return byte;
    if (got == 0) return kEndOfInput;  // end of the pipe or file, or the terminal hung up
    if (errno == EINTR) return kNoKey;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Standard input was handed over in non-blocking mode: wait for it instead of spinning.
        struct pollfd wait = {kInput, POLLIN, 0};
        ::poll(&wait, 1, -1);
        return kNoKey;
    }
    return kEndOfInput;
}

bool OemToConsole(const char* oem, char* out, size_t capacity) {
    return OemToSystem(oem, out, capacity);
}

std::string ShownPath(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace platform
