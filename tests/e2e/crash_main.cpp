// The update program with two differences, for the crash and fault tests: with ZK_CRASH_AFTER=N
// in its environment it ends abruptly right after its Nth change on the disk, as a kill or a
// power loss would end it (no destructor, no clean-up, no flush of its output); with
// ZK_FAIL_RENAMES=A,B,... the renames of the held directories numbered A, B, ... (counted from
// 1) fail as a full or failing disk would make them fail. It is a stub for zkarc sfx like the
// update program itself.
#include <cstdlib>
#include <cstring>
#include <set>

#include "frontend/dialogue.h"
#include "platform/platform.h"

#ifndef _WIN32
#include "payload/payload_trailer.h"

// The mark of the update program, so that zkarc sfx takes this one as a stub too (a vendor's
// update made from it has the same seams).
[[gnu::used]] constexpr std::array<uint8_t, 16> kUpdateProgramMark = payload::ProgramMark(1);
#endif

namespace {

constexpr int kCrashStatus = 86;
long gChangesLeft = 0;
std::set<long> gFailingRenames;
long gRenames = 0;

void CountChange() {
    if (--gChangesLeft == 0) std::_Exit(kCrashStatus);
}

bool FailRename(const char*, const char*) {
    return gFailingRenames.count(++gRenames) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* after = std::getenv("ZK_CRASH_AFTER")) {
        gChangesLeft = std::atol(after);
        if (gChangesLeft > 0) platform::seams::afterChange = CountChange;
    }
    if (const char* renames = std::getenv("ZK_FAIL_RENAMES")) {
        for (const char* at = renames; *at != '\0';) {
            char* end = nullptr;
            const long number = std::strtol(at, &end, 10);
            if (end == at) break;
            gFailingRenames.insert(number);
            at = *end == ',' ? end + 1 : end;
        }
        if (!gFailingRenames.empty()) platform::seams::failReplace = FailRename;
    }
    return RunProgram(argc, argv);
}
