// zkarc at a terminal (a pseudo-terminal): while it tests or extracts, one progress line for
// the whole job, redrawn in place; it only grows, reaches 100% only at the end, and leaves no
// characters of a longer line behind. With -v each file's line comes as the file is written,
// and the progress line is drawn again below it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "e2e/pty_session.h"
#include "support/test_support.h"
#include "tools/terminal_screen.h"

namespace {

using archive_test::Entry;

class ZkarcTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* bin = std::getenv("ZK_BIN_DIR");
        ASSERT_NE(bin, nullptr) << "run through ctest, which sets ZK_BIN_DIR";
        program_ = std::string(bin) + "/zkarc";
        // Three entries of a few MiB, so that the line is drawn many times.
        std::vector<ArchiveWriterEntry> entries;
        for (int i = 0; i < 3; ++i) {
            // A MiB twice.
            const std::vector<uint8_t> half = test_support::PatternBytes(1 << 20, i);
            std::vector<uint8_t> data(2 * half.size());
            std::copy(half.begin(), half.end(), data.begin());
            std::copy(half.begin(), half.end(), data.begin() + half.size());
            entries.push_back(Entry("F" + std::to_string(i) + ".BIN", data));
        }
        ArchiveOptions options;
        options.level = 1;
        ASSERT_TRUE(
            test_support::WriteBytes(dir_ / "big.q", archive_test::MakeArchive(entries, options)));
    }

    // Runs zkarc at the terminal to its end; what the screen shows.
    TerminalScreen Run(const std::vector<std::string>& arguments, int* status) {
        e2e::PtySession::Options options;
        options.program = program_;
        options.arguments = arguments;
        options.workDir = test_support::Native(dir_.path());
        e2e::PtySession session(options);
        EXPECT_TRUE(session.started());
        *status = session.WaitForExit();
        TerminalScreen screen;
        screen.Apply(session.Screen());
        return screen;
    }

    // The percentages of the progress states, in order; fails on a state that is no
    // progress line and is not one of the text lines expected.
    static std::vector<int> Percentages(const TerminalScreen& screen) {
        static const std::regex kLine(R"(^ *(\d+)%  [0-9.]+ (B|KiB|MiB) of 6\.0 MiB( .*)?$)");
        std::vector<int> percentages;
        for (const std::string& state : screen.states) {
            std::smatch match;
            if (std::regex_match(state, match, kLine)) percentages.push_back(std::stoi(match[1]));
        }
        return percentages;
    }

    test_support::TempDir dir_;
    std::string archive_ = test_support::Native(dir_ / "big.q");
    std::string program_;
};

TEST_F(ZkarcTerminal, ProgressGrowsToHundredPercentOnlyAtTheEnd) {
    int status = -1;
    const TerminalScreen screen = Run({"t", archive_}, &status);
    EXPECT_EQ(status, 0);
    const std::vector<int> percentages = Percentages(screen);
    ASSERT_GE(percentages.size(), 3u);
    for (size_t i = 1; i < percentages.size(); ++i) {
        EXPECT_LE(percentages[i - 1], percentages[i]) << "state " << i;
        EXPECT_LT(percentages[i - 1], 100) << "100% before the end, state " << i - 1;
    }
    EXPECT_EQ(percentages.back(), 100);
    // The line stays, ended, with nothing of an earlier line left; the summary follows it.
    ASSERT_EQ(screen.lines.size(), 2u);
    EXPECT_TRUE(
        std::regex_match(screen.lines[0], std::regex(R"(^100%  6\.0 MiB of 6\.0 MiB( .*)?$)")))
        << screen.lines[0];
    EXPECT_EQ(screen.lines[1], "3 entries, 6291456 bytes: all OK");
}

TEST_F(ZkarcTerminal, VerboseLinesComeAsEachFileIsWritten) {
    int status = -1;
    const TerminalScreen screen =
        Run({"x", "-v", archive_, "-d", test_support::Native(dir_ / "out")}, &status);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(screen.lines.size(), 5u);
    EXPECT_EQ(screen.lines[0], "x   F0.BIN");
    EXPECT_EQ(screen.lines[1], "x   F1.BIN");
    EXPECT_EQ(screen.lines[2], "x   F2.BIN");
    EXPECT_TRUE(std::regex_match(screen.lines[3], std::regex(R"(^100%  6\.0 MiB of 6\.0 MiB.*$)")))
        << screen.lines[3];
    EXPECT_EQ(screen.lines[4], "3 entries, 6291456 bytes: all OK");
    const std::vector<int> percentages = Percentages(screen);
    ASSERT_FALSE(percentages.empty());
    for (size_t i = 1; i < percentages.size(); ++i) EXPECT_LE(percentages[i - 1], percentages[i]);
    EXPECT_EQ(percentages.back(), 100);
}

}  // namespace
