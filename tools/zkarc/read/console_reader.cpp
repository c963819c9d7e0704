#include "tools/zkarc/read/console_reader.h"

#include <cstdio>
#include <cstring>

#include "platform/interrupt.h"
#include "platform/system_error.h"
#include "platform/terminal.h"
#include "tools/zkarc/create/user_paths.h"

ConsoleReader::ConsoleReader(bool askForVolumes) : askForVolumes_(askForVolumes) {}

int32_t ConsoleReader::OnStatus(int32_t code, void* data) {
    // Read first: anything done here may change it. A volume that would not open is asked
    // about (21) right after the failed open, before it is given up (3).
    const int error = platform::LastSystemError();
    const char* text = data ? *static_cast<const char* const*>(data) : nullptr;
    if (code == StatusRetryVolume) {
        systemError_ = error;
        return text ? AskForVolume(text) : 0;
    }
    if (code == StatusCannotOpenVolume && text) {
        missingVolume_ = text;
        missingVolumeNumber_ = volumeNumber();
    }
    const bool systemFailure = code == StatusReadError || code == StatusOutputFailed ||
                               code == StatusCannotCreateFile || code == StatusWriteFailed;
    if (systemFailure && systemError_ == 0) systemError_ = error;
    return 0;
}

int32_t ConsoleReader::OnProgress(int32_t done, int32_t) {
    if (platform::Interrupted()) return 0;
    if (progress_ && done > 0) progress_->Set(bytesBefore_ + static_cast<uint64_t>(done));
    return 1;
}

void ConsoleReader::BeginEntry(uint64_t bytesBefore) {
    bytesBefore_ = bytesBefore;
    systemError_ = 0;
    platform::ClearSystemError();
}

// The stream asks whether to try a volume that would not open once more. The user can insert
// the medium and press Enter (the same path is tried again), type another path for it, or
// give up.
int32_t ConsoleReader::AskForVolume(const char* path) {
    if (!askForVolumes_ || platform::Interrupted()) return 0;
    if (progress_) progress_->Clear();
    std::fprintf(stderr,
                 "zkarc: cannot open volume %s\n"
                 "Insert it and press Enter, type the path where it is, or type q to give up: ",
                 DisplayPath(path).c_str());
    std::fflush(stderr);
    std::string answer;
    if (!platform::ReadLine(&answer) || answer == "q" || answer == "Q") return 0;
    // The stream tries the path given instead; later volumes are named from it.
    if (!answer.empty() && !RetryVolumeAt(ToSystemPath(answer).c_str())) return 0;
    return 1;
}
