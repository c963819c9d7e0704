// Interrupts on POSIX: which signals a guard notes, whether a waiting read returns at one, and
// that the earlier handling comes back. Signals are raised only in child processes, since a
// noted interrupt stays noted for the life of the process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iterator>
#include <string>

#include "platform/interrupt.h"
#include "platform/terminal.h"

namespace {

struct Disposition {
    bool noted;    // our handler is in place
    bool restart;  // with SA_RESTART
};

Disposition Current(int signal) {
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    const bool noted = now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
    return {noted, noted && (now.sa_flags & SA_RESTART) != 0};
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Each test starts with the default handling of the four signals, whatever the test run was
// started with, and leaves the handling as it found it.
class DefaultHandling : public testing::Test {
  protected:
    void SetUp() override {
        for (size_t i = 0; i < std::size(kSignals); ++i) {
            ::sigaction(kSignals[i], nullptr, &saved_[i]);
            ::signal(kSignals[i], SIG_DFL);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &saved_[i], nullptr);
    }

  private:
    struct sigaction saved_[std::size(kSignals)] = {};
};

struct OptionsCase {
    const char* name;
    platform::InterruptOptions options;
    bool quitNoted;
    bool restart;
};

class GuardOptions : public DefaultHandling, public testing::WithParamInterface<OptionsCase> {};

TEST_P(GuardOptions, InstallAsAskedAndRestoreTheDefaults) {
    const OptionsCase& c = GetParam();
    {
        const platform::InterruptGuard guard(c.options);
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            EXPECT_TRUE(Current(s).noted) << s;
            EXPECT_EQ(Current(s).restart, c.restart) << s;
        }
        EXPECT_EQ(Current(SIGQUIT).noted, c.quitNoted);
        if (c.quitNoted) {
            EXPECT_EQ(Current(SIGQUIT).restart, c.restart);
        }
    }
    for (int s : kSignals) EXPECT_FALSE(Current(s).noted) << s;
    EXPECT_FALSE(platform::Interrupted());
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuardOptions,
    testing::Values(OptionsCase{"Defaults", {}, true, true},
                    OptionsCase{"QuitLeftOut", {.noteQuit = false}, false, true},
                    OptionsCase{"WaitsBroken", {.breakWaits = true}, true, false},
                    OptionsCase{
                        "AsZkarcHasIt", {.noteQuit = false, .breakWaits = true}, false, false}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

using InterruptGuardTest = DefaultHandling;

TEST_F(InterruptGuardTest, AnIgnoredSignalStaysIgnored) {
    struct sigaction now = {};
    ::signal(SIGHUP, SIG_IGN);
    {
        const platform::InterruptGuard guard;
        ::sigaction(SIGHUP, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
        EXPECT_TRUE(Current(SIGINT).noted);
    }
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// Runs body in a child process and answers its wait status.
template <typename Body>
int InChild(Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const struct rlimit noCore = {0, 0};  // a SIGQUIT must not leave a core file behind
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

struct SignalCase {
    const char* name;
    int signal;
};

class NotedSignal : public DefaultHandling, public testing::WithParamInterface<SignalCase> {};

// The signal is only noted; the work goes on to its end, then the process ends by the signal.
TEST_P(NotedSignal, IsNotedAndEndsTheProcessAtTheEnd) {
    const int signal = GetParam().signal;
    const int status = InChild([signal] {
        const platform::InterruptGuard guard;
        if (platform::Interrupted()) return 1;
        ::raise(signal);
        if (!platform::Interrupted()) return 2;
        platform::EndIfInterrupted();
        return 3;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
}

INSTANTIATE_TEST_SUITE_P(Signals, NotedSignal,
                         testing::Values(SignalCase{"Int", SIGINT}, SignalCase{"Term", SIGTERM},
                                         SignalCase{"Hangup", SIGHUP}, SignalCase{"Quit", SIGQUIT}),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(InterruptGuardTest, QuitLeftOutTakesItsDefaultCourse) {
    const int status = InChild([] {
        const platform::InterruptGuard guard({.noteQuit = false});
        ::raise(SIGQUIT);
        return 1;
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGQUIT);
}

// A line read waiting on an empty pipe returns false at an interrupt when the guard breaks
// waits. Once the child's guard is in place, the parent keeps interrupting until the child is
// gone, so it does not matter whether the first interrupt comes before the read begins.
TEST_F(InterruptGuardTest, BrokenWaitEndsALineRead) {
    int input[2];
    int ready[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        const platform::InterruptGuard guard({.breakWaits = true});
        if (::write(ready[1], "r", 1) != 1) ::_exit(2);
        std::string line;
        const bool read = platform::ReadLine(&line);
        ::_exit(!read && platform::Interrupted() ? 0 : 1);
    }
    ::close(input[0]);
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        ::kill(child, SIGINT);
        ::usleep(1000);
    }
    ::close(input[1]);
    ::close(ready[0]);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ReadLine, GivesLinesWithoutTheirEndsAndFalseAtTheEnd) {
    const int status = InChild([] {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return 10;
        const char text[] = "first\r\nsecond\n\nlast without end";
        const ssize_t length = static_cast<ssize_t>(sizeof text - 1);
        if (::write(pipeEnds[1], text, sizeof text - 1) != length) return 11;
        ::close(pipeEnds[1]);
        ::dup2(pipeEnds[0], STDIN_FILENO);
        std::string line;
        if (!platform::ReadLine(&line) || line != "first") return 1;
        if (!platform::ReadLine(&line) || line != "second") return 2;
        if (!platform::ReadLine(&line) || !line.empty()) return 3;
        if (platform::ReadLine(&line)) return 4;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
