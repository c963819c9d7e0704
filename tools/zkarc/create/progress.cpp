#include "tools/zkarc/create/progress.h"

#include <algorithm>

namespace {

// A line is redrawn when its percentage changes, and otherwise at most this often (for the
// rate and the time left), so that a fast job does not spend its time on the terminal.
constexpr std::chrono::milliseconds kRedrawInterval{250};
// The rate, and so the time left, is shown only once the job has run this long.
constexpr std::chrono::milliseconds kRateAfter{500};

std::string Bytes(uint64_t bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    }
    return text;
}

std::string Duration(uint64_t seconds) {
    char text[32];
    if (seconds >= 3600) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60),
                      static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu",
                      static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

}  // namespace

Progress::Progress(std::FILE* terminal, uint64_t total, Now now)
    : terminal_(terminal), total_(total), now_(now), start_(now()) {}

Progress::~Progress() {
    Clear();
}

void Progress::Set(uint64_t done) {
    done = std::min(done, total_);
    if (done <= done_ && !shown_.empty()) return;
    done_ = std::max(done, done_);
    Draw(false);
}

std::string Progress::Line() const {
    // Whole percent, rounded down, and below 100 until the job is finished.
    uint64_t percent = total_ > 0 ? done_ * 100 / total_ : 0;
    if (finished_) percent = 100;
    if (!finished_ && percent > 99) percent = 99;
    char head[16];
    std::snprintf(head, sizeof head, "%3llu%%", static_cast<unsigned long long>(percent));
    std::string line = std::string(head) + "  " + Bytes(done_) + " of " + Bytes(total_);
    const auto elapsed = now_() - start_;
    if (elapsed >= kRateAfter && done_ > 0) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        const double rate = static_cast<double>(done_) / seconds;
        line += "  " + Bytes(static_cast<uint64_t>(rate)) + "/s";
        if (finished_) {
            line += "  " + Duration(static_cast<uint64_t>(seconds + 0.5));
        } else {
            const double left = static_cast<double>(total_ - done_) / rate;
            line += "  " + Duration(static_cast<uint64_t>(left + 0.5)) + " left";
        }
    }
    return line;
}

void Progress::Draw(bool force) {
    if (!terminal_) return;
    const Clock::time_point now = now_();
    std::string line = Line();
    if (line == shown_) return;
    const bool percentChanged = shown_.compare(0, 4, line, 0, 4) != 0;
    if (!force && !percentChanged && now - lastDraw_ < kRedrawInterval) return;
    lastDraw_ = now;
    // Blank what the line before had beyond this one, then put the cursor back after it.
    std::string text = "\r" + line;
    if (shown_.size() > line.size()) {
        const size_t extra = shown_.size() - line.size();
        text += std::string(extra, ' ') + std::string(extra, '\b');
    }
    std::fputs(text.c_str(), terminal_);
    std::fflush(terminal_);
    shown_ = std::move(line);
}

void Progress::Clear() {
    if (!terminal_ || shown_.empty()) return;
    std::fprintf(terminal_, "\r%s\r", std::string(shown_.size(), ' ').c_str());
    std::fflush(terminal_);
    shown_.clear();
}

void Progress::Finish() {
    finished_ = true;
    done_ = total_;
    if (!terminal_) return;
    Draw(true);
    std::fputs("\n", terminal_);
    std::fflush(terminal_);
    shown_.clear();
}
