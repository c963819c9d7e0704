// The update program tamupd: introduces the update, asks whether to go on, and on "Y" checks
// the installed product and unpacks the archive it carries beside itself.
#include "frontend/dialogue.h"

int main(int argc, char** argv) {
    return RunProgram(argc, argv);
}
