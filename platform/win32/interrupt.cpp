// Interrupts on Win32: Ctrl-C and Ctrl-Break at the console only note themselves while a guard
// lives. The console calls the handler on a thread of its own, so the note is atomic.
#include "platform/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>

namespace platform {
namespace {

std::atomic<bool> gNoted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the handler thread must not take a lock");

BOOL WINAPI OnControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;  // the default course
    gNoted = true;
    return TRUE;
}

}  // namespace

InterruptGuard::InterruptGuard(InterruptOptions) {
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptGuard::~InterruptGuard() {
    ::SetConsoleCtrlHandler(OnControl, FALSE);
}

bool Interrupted() {
    return gNoted;
}

int NotedSignal() {
    return gNoted ? SIGINT : 0;
}

void EndIfInterrupted() {
    if (!gNoted) return;
    std::fflush(stdout);
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace platform
