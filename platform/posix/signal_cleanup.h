// Cleanup that must happen even when a signal ends or stops the process, such as giving the
// terminal back the settings it had (POSIX only; the Win32 console keeps its modes per
// program).
//
// While a SignalCleanup lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT first call release and then
// end the process by their default action, as they would have without it; SIGTSTP (Ctrl+Z)
// calls release, stops the process, and calls resume once it is continued. A signal that is
// ignored (as under nohup) stays ignored. Both functions run inside a signal handler: they may
// only call async-signal-safe functions such as tcsetattr, and the cleanup lives no longer than
// what they touch.
#pragma once

namespace platform {

class SignalCleanup {
  public:
    using Action = void (*)();

    SignalCleanup(Action release, Action resume);
    // Puts the earlier handling of those signals back.
    ~SignalCleanup();
    SignalCleanup(const SignalCleanup&) = delete;
    SignalCleanup& operator=(const SignalCleanup&) = delete;
};

}  // namespace platform
