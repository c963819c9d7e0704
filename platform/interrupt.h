// Interrupts of work that must not leave anything half done behind: SIGINT, SIGTERM, SIGHUP and
// SIGQUIT on POSIX; Ctrl-C and Ctrl-Break on Win32.
//
// While an InterruptGuard lives, an interrupt does not end the process at once: it is only
// noted. The work in hand looks at Interrupted() at its safe points, stops there and cleans up
// (removes its temporary files); then either EndIfInterrupted() ends the process as the
// interrupt would have ended it without the guard, or the program reports the interrupt and
// ends in its own way.
#pragma once

namespace platform {

// How a guard takes interrupts (POSIX; on Win32 Ctrl-C and Ctrl-Break are noted either way and
// a console read in progress returns).
struct InterruptOptions {
    // SIGQUIT (Ctrl-\) is noted like the others; when false it keeps its own course.
    bool noteQuit = true;
    // A system call that waits, such as a read from the terminal, returns at an interrupt (with
    // EINTR), so that a program waiting for the user notices it at once. When false the call
    // carries on undisturbed and the work notices the interrupt at its next safe point.
    bool breakWaits = false;
};

class InterruptGuard {
  public:
    // From now on interrupts are noted. A signal that is ignored (as under nohup) stays
    // ignored.
    explicit InterruptGuard(InterruptOptions options = {});
    // Puts the earlier handling back. An interrupt noted meanwhile stays noted.
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;
};

// true once an interrupt has been noted by a guard.
bool Interrupted();
// The interrupt noted first, as a signal number (SIGINT, SIGTERM, SIGHUP, SIGQUIT; on Win32
// Ctrl-C and Ctrl-Break are SIGINT), or 0 when none was noted.
int NotedSignal();

// Returns at once when no interrupt was noted. Otherwise flushes standard output and ends the
// process as the interrupt would have: POSIX, by the noted signal with its default action;
// Win32, with the exit status STATUS_CONTROL_C_EXIT, as the console's default handling does.
void EndIfInterrupted();

}  // namespace platform
