// The update program's entry and dialogue: the introduction, the usage text, the Y/N question.
#pragma once

// The whole program: the introduction, the usage for any argument, the question, and on "Y" the
// update. Answers the exit status (frontend/exit_status.h); an interrupt during the update ends
// the process instead, once its temporary files are removed (platform/interrupt.h).
int RunProgram(int argc, char** argv);
