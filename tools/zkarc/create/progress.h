// One progress line for a whole job, measured in bytes: how far, how fast, and how long is
// left. It is drawn on a terminal only, redrawn in place over the line before (whatever was
// longer is blanked), and shows 100% only once Finish says that the job is done: the bytes
// may all have been counted while the last file is still being committed.
//
// Any job can feed it: test and extract count the bytes they decode, create the bytes it reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Progress {
  public:
    using Clock = std::chrono::steady_clock;
    using Now = Clock::time_point (*)();

    // terminal: where the line is drawn, or nullptr to draw nothing (the counts are kept all
    // the same). total: the bytes of the whole job. now: the clock (tests give their own).
    Progress(std::FILE* terminal, uint64_t total, Now now = &Clock::now);
    // Erases the line, if one is shown.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The bytes done so far in the whole job (never more than total; a smaller value than
    // before is ignored, so the line only grows).
    void Set(uint64_t done);
    // done grows by bytes.
    void Advance(uint64_t bytes) { Set(done_ + bytes); }
    // Erases the line, so that a line of text can be printed; the next Set draws it again.
    void Clear();
    // The job is done: draws the line at 100% and ends it, so that it stays on the screen.
    void Finish();

    uint64_t done() const { return done_; }
    // The line as it would be drawn now (without the carriage return and the blanking).
    std::string Line() const;

  private:
    void Draw(bool force);

    std::FILE* terminal_;
    uint64_t total_;
    uint64_t done_ = 0;
    bool finished_ = false;
    Now now_;
    Clock::time_point start_;
    Clock::time_point lastDraw_{};
    std::string shown_;  // the line on the screen, empty when none is
};
