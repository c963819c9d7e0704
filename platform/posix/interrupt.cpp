// Interrupts on POSIX: the signals that end a process from the terminal or from outside
// (SIGINT, SIGTERM, SIGHUP and, unless the guard leaves it out, SIGQUIT) only note themselves
// while a guard lives.
#include "platform/interrupt.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>

namespace platform {
namespace {

constexpr int kNotedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kNotedCount = sizeof kNotedSignals / sizeof kNotedSignals[0];

// The first signal noted, or 0. Written only by the handler.
volatile sig_atomic_t gNoted = 0;
struct sigaction gOld[kNotedCount];
bool gInstalled[kNotedCount] = {};

void OnSignal(int signal) {
    if (gNoted == 0) gNoted = signal;
}

}  // namespace

InterruptGuard::InterruptGuard(InterruptOptions options) {
    for (size_t i = 0; i < kNotedCount; ++i) {
        gInstalled[i] = false;
        if (kNotedSignals[i] == SIGQUIT && !options.noteQuit) continue;
        if (::sigaction(kNotedSignals[i], nullptr, &gOld[i]) != 0 ||
            gOld[i].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = OnSignal;
        ::sigemptyset(&action.sa_mask);
        // Without breakWaits, reads and writes of files carry on undisturbed and the work
        // notices the flag at its next safe point; with it, a read waiting for the user
        // returns with EINTR.
        action.sa_flags = options.breakWaits ? 0 : SA_RESTART;
        gInstalled[i] = ::sigaction(kNotedSignals[i], &action, nullptr) == 0;
    }
}

InterruptGuard::~InterruptGuard() {
    for (size_t i = 0; i < kNotedCount; ++i) {
        if (gInstalled[i]) ::sigaction(kNotedSignals[i], &gOld[i], nullptr);
        gInstalled[i] = false;
    }
}

bool Interrupted() {
    return gNoted != 0;
}

int NotedSignal() {
    return gNoted;
}

void EndIfInterrupted() {
    const int signal = gNoted;
    if (signal == 0) return;
    std::fflush(stdout);
    ::signal(signal, SIG_DFL);
    sigset_t set;
    ::sigemptyset(&set);
    ::sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // only if the default action did not end the process
}

}  // namespace platform
