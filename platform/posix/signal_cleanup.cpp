// The handlers behind SignalCleanup. One cleanup at a time is in force: the actions are
// process-wide, since a signal handler can reach nothing else.
#include "platform/posix/signal_cleanup.h"

#include <signal.h>

#include <cerrno>
#include <cstddef>

namespace platform {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

volatile SignalCleanup::Action gRelease = nullptr;
volatile SignalCleanup::Action gResume = nullptr;
struct sigaction gOldEnding[kEndingCount];
bool gEndingInstalled[kEndingCount] = {};
struct sigaction gOldStop;
bool gStopInstalled = false;

void Release() {
    const SignalCleanup::Action release = gRelease;
    if (release != nullptr) release();
}

// An ending signal: clean up, then let the signal end the process as it would have without us.
void OnEndingSignal(int signal) {
    Release();
    gRelease = nullptr;
    ::signal(signal, SIG_DFL);
    ::raise(signal);  // delivered as soon as this handler returns
}

// SIGTSTP: clean up while stopped, take things up again when continued.
void OnStopSignal(int signal) {
    const int savedErrno = errno;
    Release();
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
    const SignalCleanup::Action resume = gResume;
    if (resume != nullptr) resume();
    errno = savedErrno;
}

// Installs handler for signal unless the signal is ignored, keeping the old action in *old.
// false when nothing was installed.
bool Install(int signal, void (*handler)(int), struct sigaction* old) {
    if (::sigaction(signal, nullptr, old) != 0 || old->sa_handler == SIG_IGN) return false;
    struct sigaction action = {};
    action.sa_handler = handler;
    ::sigemptyset(&action.sa_mask);
    return ::sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

SignalCleanup::SignalCleanup(Action release, Action resume) {
    gRelease = release;
    gResume = resume;
    for (size_t i = 0; i < kEndingCount; ++i) {
        gEndingInstalled[i] = Install(kEndingSignals[i], OnEndingSignal, &gOldEnding[i]);
    }
    gStopInstalled = Install(SIGTSTP, OnStopSignal, &gOldStop);
}

SignalCleanup::~SignalCleanup() {
    for (size_t i = 0; i < kEndingCount; ++i) {
        if (gEndingInstalled[i]) ::sigaction(kEndingSignals[i], &gOldEnding[i], nullptr);
        gEndingInstalled[i] = false;
    }
    if (gStopInstalled) ::sigaction(SIGTSTP, &gOldStop, nullptr);
    gStopInstalled = false;
    gRelease = nullptr;
    gResume = nullptr;
}

}  // namespace platform
