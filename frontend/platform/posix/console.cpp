// Key presses on POSIX: the terminal in non-canonical mode without echo, or the bytes of a
// pipe or file.
//
// The terminal's settings are saved once and put back by the destructor and, through the
// platform's signal cleanup (platform/posix/signal_cleanup.h), by the signals that end or stop
// the process, so an interrupted program never leaves the user's
// terminal without echo. Switching modes with TCSANOW keeps what was typed before: characters
// already waiting become readable one by one.
#include "frontend/platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/platform.h"
#include "platform/posix/signal_cleanup.h"

namespace program {
namespace {

constexpr int kInput = STDIN_FILENO;

// Process-wide, since the signal cleanup needs them: the terminal's settings as found, the
// settings while keys are read, and whether the latter are in force.
struct termios gSaved;
struct termios gRaw;
volatile sig_atomic_t gActive = 0;

void RestoreTerminal() {
    if (gActive) ::tcsetattr(kInput, TCSANOW, &gSaved);
}

// Continued after Ctrl+Z: the terminal is taken again.
void RetakeTerminal() {
    if (gActive) ::tcsetattr(kInput, TCSANOW, &gRaw);
}

}  // namespace

struct KeyInput::State {
    bool valid = false;
    bool terminal = false;
    // The terminal given back when a signal ends or stops the process.
    std::unique_ptr<platform::SignalCleanup> cleanup;
};

KeyInput::KeyInput() : state_(new State) {
    state_->valid = ::fcntl(kInput, F_GETFD) != -1;
    if (!state_->valid || ::tcgetattr(kInput, &gSaved) != 0) return;
    state_->terminal = true;
    gRaw = gSaved;
    gRaw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    gRaw.c_cc[VMIN] = 1;
    gRaw.c_cc[VTIME] = 0;
    state_->cleanup = std::make_unique<platform::SignalCleanup>(RestoreTerminal, RetakeTerminal);
    gActive = 1;
    if (::tcsetattr(kInput, TCSANOW, &gRaw) != 0) gActive = 0;
}

KeyInput::~KeyInput() {
    if (state_->terminal) {
        RestoreTerminal();
        gActive = 0;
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
    return platform::OemToSystem(oem, out, capacity);
}

std::string ShownPath(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace program
