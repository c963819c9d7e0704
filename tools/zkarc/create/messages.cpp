/*
 * Formats zkarc's error and warning lines and maps archive statuses and noted signals to exit
 * statuses.
 */
#include "tools/zkarc/create/messages.h"

#include <csignal>
#include <cstdio>

#include "codec/common/status.h"
#include "input/input_stream.h"
#include "platform/interrupt.h"
#include "platform/system_error.h"
#include "tools/zkarc/create/exit_status.h"

int Fail(const std::string& message) {
    std::fprintf(stderr, "zkarc: %s\n", message.c_str());
    return kExitFatal;
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "zkarc: warning: %s\n", message.c_str());
}

std::string Reason(int32_t code, int systemError) {
    const std::string text =
        systemError != 0 ? platform::SystemErrorText(systemError) : StatusText(code);
    return text + " (status " + std::to_string(code) + ")";
}

std::string ReaderPathRefusal(const std::string& path) {
    // A path passes only while it is shorter than kStreamPathLimit, so the longest accepted has
    // kStreamPathLimit - 1 bytes, as the message says.
    if (path.size() < static_cast<size_t>(kStreamPathLimit)) return "";
    return "its path is longer than the " + std::to_string(kStreamPathLimit - 1) +
           " bytes that an archive's path may have";
}

int InterruptedExitStatus() {
    const int signal = platform::NotedSignal();
    if (signal == SIGTERM) return kExitTerminated;
    // No noted signal (0) counts as SIGINT. Any other signal gets 128 plus its number, for example
    // SIGHUP (1) gives 129.
    if (signal == SIGINT || signal == 0) return kExitInterrupted;
    return 128 + signal;
}

int ExitStatusFor(int32_t code) {
    // A cancelled status becomes an interrupt exit only when an interrupt was really noted;
    // otherwise it is fatal.
    if (code == StatusCancelled && platform::Interrupted()) return InterruptedExitStatus();
    if (code == StatusNoMemory) return kExitOutOfMemory;
    return kExitFatal;
}
