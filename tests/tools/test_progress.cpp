// The progress line: 100% only once the job is finished, a line that only grows, rate and time
// left once the job has run a while, and redraws that leave nothing of a longer line behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/terminal_screen.h"
#include "tools/zkarc/create/progress.h"

namespace {

Progress::Clock::time_point gNow;
Progress::Clock::time_point FakeNow() {
    return gNow;
}

class ProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        terminal_ = std::tmpfile();
        ASSERT_NE(terminal_, nullptr);
        gNow = Progress::Clock::time_point{};
    }
    void TearDown() override {
        if (terminal_) std::fclose(terminal_);
    }
    // The bytes written since the last call, applied to the screen.
    void Update() {
        std::fflush(terminal_);
        const long end = std::ftell(terminal_);
        std::string bytes(static_cast<size_t>(end - read_), '\0');
        std::fseek(terminal_, read_, SEEK_SET);
        ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), terminal_), bytes.size());
        read_ = end;
        std::fseek(terminal_, 0, SEEK_END);  // writing follows reading only after a seek
        screen_.Apply(bytes);
    }

    std::FILE* terminal_ = nullptr;
    long read_ = 0;
    TerminalScreen screen_;
};

TEST_F(ProgressTest, HundredPercentOnlyWhenFinished) {
    Progress progress(terminal_, 1000, FakeNow);
    progress.Set(0);
    EXPECT_EQ(progress.Line().substr(0, 4), "  0%");
    progress.Set(999);
    EXPECT_EQ(progress.Line().substr(0, 4), " 99%");
    progress.Set(1000);  // every byte counted, but the job is not done yet
    EXPECT_EQ(progress.Line().substr(0, 4), " 99%");
    progress.Set(500);  // never back
    EXPECT_EQ(progress.done(), 1000u);
    progress.Finish();
    Update();
    ASSERT_EQ(screen_.lines.size(), 1u);
    EXPECT_EQ(screen_.lines[0], "100%  1000 B of 1000 B");
}

TEST_F(ProgressTest, RateAndTimeLeftOnceTheJobHasRunAWhile) {
    Progress progress(terminal_, 4 << 20, FakeNow);
    progress.Set(1 << 20);
    EXPECT_EQ(progress.Line(), " 25%  1.0 MiB of 4.0 MiB");
    gNow += std::chrono::seconds(2);
    EXPECT_EQ(progress.Line(), " 25%  1.0 MiB of 4.0 MiB  512.0 KiB/s  0:06 left");
    progress.Set(4 << 20);
    progress.Finish();
    EXPECT_EQ(progress.Line(), "100%  4.0 MiB of 4.0 MiB  2.0 MiB/s  0:02");
}

TEST_F(ProgressTest, RedrawsLeaveNothingOfALongerLine) {
    Progress progress(terminal_, 4 << 20, FakeNow);
    gNow += std::chrono::seconds(2);
    progress.Set(1 << 20);
    Update();
    EXPECT_EQ(screen_.Visible(), " 25%  1.0 MiB of 4.0 MiB  512.0 KiB/s  0:06 left");
    progress.Set(4 << 20);
    progress.Finish();  // a shorter line
    Update();
    ASSERT_EQ(screen_.lines.size(), 1u);
    EXPECT_EQ(screen_.lines[0], "100%  4.0 MiB of 4.0 MiB  2.0 MiB/s  0:02");

    // Cleared for a line of text, then drawn again.
    Progress next(terminal_, 100, FakeNow);
    next.Set(50);
    Update();
    EXPECT_EQ(screen_.Visible(), " 50%  50 B of 100 B");
    next.Clear();
    Update();
    EXPECT_EQ(screen_.Visible(), "");
    next.Set(60);
    Update();
    EXPECT_EQ(screen_.Visible(), " 60%  60 B of 100 B");
}

TEST(ProgressWithoutTerminal, DrawsNothingButCounts) {
    Progress progress(nullptr, 10);
    progress.Advance(4);
    progress.Advance(4);
    EXPECT_EQ(progress.done(), 8u);
    progress.Finish();
    EXPECT_EQ(progress.done(), 10u);
}

}  // namespace
