// The update program tamupd: introduces the update, asks whether to go on, and on "Y" checks
// the installed product and unpacks the archive it carries beside itself.
#include "frontend/dialogue.h"

#ifndef _WIN32
#include "payload/payload_trailer.h"

// The mark by which zkarc sfx knows the POSIX program as a stub (the Win32 program is known by
// its resources).
[[gnu::used]] constexpr std::array<uint8_t, 16> kUpdateProgramMark = payload::ProgramMark(1);
#endif

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
