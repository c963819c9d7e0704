// The cleanup that signals run before they end or stop the process (POSIX): each ending signal
// runs it and still ends the process by itself; Ctrl+Z runs it, stops, and the continue runs
// the resumption; an ignored signal stays ignored; the earlier handling comes back. Signals are
// raised only in child processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/posix/signal_cleanup.h"

namespace {

// The write end of the pipe a child reports through: 'R' for each release, 'C' for each resume.
int gReport = -1;

void ReportRelease() {
    const char mark = 'R';
    (void)!::write(gReport, &mark, 1);
}

void ReportResume() {
    const char mark = 'C';
    (void)!::write(gReport, &mark, 1);
}

struct ChildRun {
    int status = 0;       // from waitpid
    std::string reports;  // what the child wrote to the pipe
};

// Runs body in a child that reports through gReport, and collects what it reported. When
// continueStopped, a child that stops is continued once.
template <typename Body>
ChildRun RunChild(Body body, bool continueStopped = false) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        gReport = ends[1];
        body();
        ::_exit(0);
    }
    ::close(ends[1]);
    ChildRun run;
    for (;;) {
        EXPECT_EQ(::waitpid(child, &run.status, WUNTRACED), child);
        if (!WIFSTOPPED(run.status)) break;
        EXPECT_TRUE(continueStopped) << "the child stopped";
        ::kill(child, SIGCONT);
    }
    char buffer[16];
    ssize_t got;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) run.reports.append(buffer, got);
    ::close(ends[0]);
    return run;
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, RunsTheReleaseThenEndsTheProcessByTheSignal) {
    const int signal = GetParam();
    const ChildRun run = RunChild([signal] {
        ::signal(signal, SIG_DFL);
        platform::SignalCleanup cleanup(ReportRelease, ReportResume);
        ::raise(signal);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), signal);
    EXPECT_EQ(run.reports, "R");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT));

TEST(SignalCleanup, StoppedAndContinuedReleasesThenResumes) {
    const ChildRun run = RunChild(
        [] {
            // A group of its own, which its parent's session keeps from being orphaned: the
            // stop is real.
            ::setpgid(0, 0);
            ::signal(SIGTSTP, SIG_DFL);
            platform::SignalCleanup cleanup(ReportRelease, ReportResume);
            ::raise(SIGTSTP);
            ::raise(SIGTSTP);  // the handler is in place again after the first stop
        },
        true);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
    EXPECT_EQ(run.reports, "RCRC");
}

TEST(SignalCleanup, AnIgnoredSignalStaysIgnored) {
    const ChildRun run = RunChild([] {
        ::signal(SIGHUP, SIG_IGN);
        platform::SignalCleanup cleanup(ReportRelease, ReportResume);
        ::raise(SIGHUP);
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(run.reports, "");
}

TEST(SignalCleanup, TheEarlierHandlingComesBack) {
    const ChildRun run = RunChild([] {
        ::signal(SIGTERM, SIG_DFL);
        { platform::SignalCleanup cleanup(ReportRelease, ReportResume); }
        ::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.status;
    EXPECT_EQ(WTERMSIG(run.status), SIGTERM);
    EXPECT_EQ(run.reports, "");
}

}  // namespace
