#include "tools/zkarc/console_reader.h"

#include <cstdio>
#include <cstring>

#include "archive/input_stream.h"
#include "codec/engine.h"
#include "platform/interrupt.h"
#include "platform/terminal.h"
#include "tools/zkarc/user_paths.h"

namespace {

inline constexpr int kBarWidth = 30;
inline constexpr size_t kShownNameLength = 36;

}  // namespace

ConsoleReader::ConsoleReader(bool showProgress, bool askForVolumes)
    : showProgress_(showProgress), askForVolumes_(askForVolumes) {}

int32_t ConsoleReader::OnStatus(int32_t code, void* data) {
    const char* text = data ? *static_cast<const char* const*>(data) : nullptr;
    if (code == StatusCannotOpenVolume && text) missingVolume_ = text;
    if (code == StatusRetryVolume && text) return AskForVolume(text);
    return 0;
}

int32_t ConsoleReader::OnProgress(int32_t done, int32_t total) {
    if (platform::Interrupted()) return 0;
    if (!showProgress_) return 1;
    const int percent =
        total > 0 ? static_cast<int>(static_cast<int64_t>(done) * 100 / total) : 100;
    if (percent == lastPercent_) return 1;
    lastPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::string name = entryName_;
    if (name.size() > kShownNameLength) name = "..." + name.substr(name.size() - kShownNameLength);
    std::printf("\r[%s%s] %3d%%  %s", std::string(static_cast<size_t>(filled), '#').c_str(),
                std::string(static_cast<size_t>(kBarWidth - filled), '.').c_str(), percent,
                name.c_str());
    std::fflush(stdout);
    barShown_ = true;
    return 1;
}

void ConsoleReader::BeginEntry(const std::string& name) {
    entryName_ = name;
    lastPercent_ = -1;
}

void ConsoleReader::EndEntry() {
    if (barShown_) {
        std::printf("\r%*s\r", kBarWidth + 10 + static_cast<int>(kShownNameLength), "");
        std::fflush(stdout);
        barShown_ = false;
    }
}

// The stream asks whether to try a volume that would not open once more. The user can insert
// the medium and press Enter (the same path is tried again), type another path for it, or
// give up.
int32_t ConsoleReader::AskForVolume(const char* path) {
    if (!askForVolumes_ || platform::Interrupted()) return 0;
    EndEntry();
    std::fprintf(stderr,
                 "zkarc: cannot open volume %s\n"
                 "Insert it and press Enter, type the path where it is, or type q to give up: ",
                 DisplayPath(path).c_str());
    std::fflush(stderr);
    std::string answer;
    if (!platform::ReadLine(&answer) || answer == "q" || answer == "Q") return 0;
    if (!answer.empty()) {
        // The stream tries the path in its own volume buffer; later volumes are named from it.
        InputStream& input = TheEngine().input;
        if (answer.size() >= sizeof input.volumePath) return 0;
        answer = ToSystemPath(answer);
        std::memcpy(input.volumePath, answer.c_str(), answer.size() + 1);
    }
    return 1;
}
