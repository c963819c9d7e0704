// The update program's texts: its message table, the buffers that hold them, and the helpers
// that take paths apart for the messages (paths in the system's form, with backslashes).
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

// Cuts text just after its last backslash, looking from its end back to its second byte, so
// that the backslash stays; text without one there is left as it is.
void CutAfterLastBackslash(char* text);

// Removes one trailing backslash, if there is one. text must not be empty.
void StripTrailingBackslash(char* text);
