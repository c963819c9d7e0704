// zkembed: builds an update program from the program stub and an archive, by appending the
// archive and its trailer (frontend/platform/payload_trailer.h). Used by the POSIX build.
//
//     zkembed STUB ARCHIVE OUTPUT
#include <cstdio>
#include <string>

#include "frontend/platform/payload_trailer.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: zkembed STUB ARCHIVE OUTPUT\n");
        return 2;
    }
    std::string error;
    if (!platform::BuildUpdateProgram(argv[1], argv[2], argv[3], &error)) {
        std::fprintf(stderr, "zkembed: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
