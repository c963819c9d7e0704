// The update program's entry and dialogue: the introduction, the usage text, the Y/N question.
#pragma once

#include <cstdint>

// Every text buffer of the front end holds this many characters, terminator included.
inline constexpr int kTextCapacity = 260;

// Copies the message with this id (resources/message_ids.h) into buffer, which holds
// kTextCapacity characters: at most kTextCapacity - 1 of them and a terminator; the empty
// string when the program has no such message. Answers buffer.
char* LoadMessage(char* buffer, uint32_t id);

// The text after the last backslash of text, looking from its end back to its second byte (the
// first is never examined); the whole text when there is none.
const char* NameAfterLastBackslash(const char* text);

// The whole program: the introduction, the usage for any argument, the question, and on "Y" the
// update. Answers the exit status (frontend/exit_status.h); an interrupt during the update ends
// the process instead, once its temporary files are removed (platform/interrupt.h).
int RunProgram(int argc, char** argv);
