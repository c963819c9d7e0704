// The dialogue at a real terminal (a pseudo-terminal): the introduction, single key presses
// without echo, the answer typed ahead, the usage text, and the terminal given back on every
// way out, signals included.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <string>

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "pty_session.h"
#include "support/test_support.h"
#include "test_cases.h"

namespace {

using e2e::kExitSuccess;
using e2e::kIntroduction;

class Terminal : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "tmp"));
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::TamupdFile(), dir_ / "tamupd"));
        ::chmod(Native("tamupd").c_str(), 0755);
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), dir_ / "TAMBERLY.EXE"));
    }

    std::string Native(const std::string& name) const { return test_support::Native(dir_ / name); }

    e2e::PtySession::Options Options() const {
        e2e::PtySession::Options options;
        options.program = Native("tamupd");
        options.workDir = Native("tmp");
        options.tempDir = Native("tmp");
        return options;
    }

    bool Updated() const { return test_support::Exists(dir_ / "README.TXT"); }

    // The settings a program must give back: the line discipline's modes and the keys.
    static void ExpectSameTerminal(const struct termios& now, const struct termios& before) {
        EXPECT_EQ(now.c_lflag, before.c_lflag);
        EXPECT_EQ(now.c_iflag, before.c_iflag);
        EXPECT_EQ(now.c_oflag, before.c_oflag);
        EXPECT_EQ(now.c_cc[VMIN], before.c_cc[VMIN]);
        EXPECT_EQ(now.c_cc[VTIME], before.c_cc[VTIME]);
    }

    test_support::TempDir dir_;
};

TEST_F(Terminal, ShowsTheIntroductionAndEndsOnN) {
    e2e::PtySession session(Options());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.WaitFor("(Y/N)\n"));
    EXPECT_EQ(session.Screen(), kIntroduction);
    // While the program waits, the terminal gives single keys without echo.
    struct termios waiting = session.Settings();
    EXPECT_EQ(waiting.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(waiting.c_lflag & ISIG, 0u) << "Ctrl+C still interrupts";
    session.Type("n");
    EXPECT_EQ(session.WaitForExit(), kExitSuccess);
    EXPECT_EQ(session.Screen(), kIntroduction);
    EXPECT_FALSE(Updated());
    ExpectSameTerminal(session.Settings(), session.settingsAtStart());
}

TEST_F(Terminal, OtherKeysAreIgnoredWithoutEchoAndYRunsTheUpdate) {
    e2e::PtySession session(Options());
    ASSERT_TRUE(session.WaitFor("(Y/N)\n"));
    // Letters, a digit, a blank, Enter, Escape, an arrow key, a function key, Backspace.
    session.Type("a1 \r\x1b\x1b[A\x1bOP\x7fq");
    session.Type("y");
    EXPECT_EQ(session.WaitForExit(), kExitSuccess);
    EXPECT_EQ(session.Screen(), kIntroduction + e2e::SuccessReport());
    EXPECT_TRUE(Updated());
    EXPECT_EQ(archive_test::ListTree(dir_ / "tmp"), std::vector<std::string>{});
    ExpectSameTerminal(session.Settings(), session.settingsAtStart());
}

struct TypedAheadCase {
    const char* keys;
    bool updated;
};

class TypedAhead : public Terminal, public testing::WithParamInterface<TypedAheadCase> {};

TEST_P(TypedAhead, AKeyTypedBeforeTheQuestionCounts) {
    // Typed while the terminal is still in line mode (with its echo off, so the screen shows
    // only the program's output): the key waits in the line and is the answer.
    e2e::PtySession::Options options = Options();
    options.typedAhead = GetParam().keys;
    options.echoBeforeStart = false;
    e2e::PtySession session(options);
    EXPECT_EQ(session.WaitForExit(), kExitSuccess);
    std::string expected = kIntroduction;
    if (GetParam().updated) expected += e2e::SuccessReport();
    EXPECT_EQ(session.Screen(), expected);
    EXPECT_EQ(Updated(), GetParam().updated);
    ExpectSameTerminal(session.Settings(), session.settingsAtStart());
}

INSTANTIATE_TEST_SUITE_P(Keys, TypedAhead,
                         testing::Values(TypedAheadCase{"y", true}, TypedAheadCase{"N", false},
                                         TypedAheadCase{"x7Y", true}));

class Interrupted : public Terminal, public testing::WithParamInterface<e2e::SignalCase> {};

TEST_P(Interrupted, GivesTheTerminalBackAndEndsBySignal) {
    e2e::PtySession session(Options());
    ASSERT_TRUE(session.WaitFor("(Y/N)\n"));
    e2e::Interrupt(session, GetParam());
    EXPECT_EQ(session.WaitForExit(), e2e::EndedBySignal(GetParam().signal));
    ExpectSameTerminal(session.Settings(), session.settingsAtStart());
    EXPECT_FALSE(Updated());
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted,
                         testing::Values(e2e::SignalCase{"CtrlC", "\x03", SIGINT},
                                         e2e::SignalCase{"CtrlBackslash", "\x1c", SIGQUIT},
                                         e2e::SignalCase{"Term", nullptr, SIGTERM},
                                         e2e::SignalCase{"Hangup", nullptr, SIGHUP}),
                         e2e::CaseName<e2e::SignalCase>);

TEST_F(Terminal, AnyArgumentShowsTheUsageAndLeavesTheTerminalAlone) {
    e2e::PtySession::Options options = Options();
    options.argv0 = "C:\\UPDATES\\PATCH.EXE";
    options.arguments = {""};
    e2e::PtySession session(options);
    EXPECT_EQ(session.WaitForExit(), kExitSuccess);
    EXPECT_EQ(session.Screen(), std::string(e2e::kBanner) +
                                    "Usage:  PATCH.EXE\n\n"
                                    "      Any parameter will cause this message.\n");
    ExpectSameTerminal(session.Settings(), session.settingsAtStart());
}

}  // namespace
