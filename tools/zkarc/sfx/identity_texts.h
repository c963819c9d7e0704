// The texts that zkarc sfx puts into an update program's message table, checked against the
// program's limits: its 260-character buffers, the product's code page (Windows-1252), and what
// the program does with each text: prints it as a printf format (so that only the conversions
// of the text replaced may appear), prints it as an argument, compares it, or looks it up.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The longest text the program's 260-character buffers hold with their terminator.
inline constexpr size_t kMaxMessageLength = 259;

// The kind of text a message holds.
enum class TextKind {
    Plain,       // printed as an argument or compared (names, version): no control characters
    FileName,    // a bare file name: also no path separators or drive colon
    Format,      // printed as a format: only the %s of the text it replaces and %%; newlines
                 // and tabs allowed
    QueryPath,   // a version query path: \StringFileInfo\BLOCK\NAME, BLOCK eight hex digits
    AnswerKeys,  // the keys for yes and no: two different letters or digits
};

// The kind of message id as the update program uses it (Format for every text it prints as a
// format, and for ids it does not know).
TextKind KindOfMessage(uint32_t id);

// A text as typed (on the command line or in a messages file), with its escapes replaced: "\n"
// a newline, "\t" a tab, "\\" a backslash. false with the reason for any other backslash.
bool Unescape(const std::string& typed, std::string* text, std::string* error);

// A format text that replaces original: when original ends its line (with one or more
// newlines) and text does not end with a newline, text with original's newlines at its end,
// so that what follows still starts a line of its own. Otherwise text as it is.
std::string WithLineEnding(const std::string& text, const std::string& original);

// Checks text (UTF-8) of kind for message original. false with the reason in *error.
bool CheckText(const std::string& text, TextKind kind, const std::string& original,
               std::string* error);

// The UTF-8 text as UTF-16 units (every character of Windows-1252 is one unit). Valid only for
// a text that CheckText accepted.
std::u16string ToUtf16(const std::string& text);
// UTF-16 units as UTF-8.
std::string ToUtf8(const std::u16string& text);
