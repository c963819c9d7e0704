// The update program with one difference, for the crash tests: with ZK_CRASH_AFTER=N in its
// environment it ends abruptly right after its Nth change on the disk, as a kill or a power
// loss would end it: no destructor, no clean-up, no flush of its output.
#include <cstdlib>

#include "frontend/dialogue.h"
#include "platform/platform.h"

namespace {

constexpr int kCrashStatus = 86;
long gChangesLeft = 0;

void CountChange() {
    if (--gChangesLeft == 0) std::_Exit(kCrashStatus);
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* after = std::getenv("ZK_CRASH_AFTER")) {
        gChangesLeft = std::atol(after);
        if (gChangesLeft > 0) platform::seams::afterChange = CountChange;
    }
    return RunProgram(argc, argv);
}
