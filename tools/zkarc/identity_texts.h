// The texts that zkarc sfx puts into an update program's message table, checked against the
// program's limits: its 260-character buffers, the product's code page (Windows-1252, the one
// of its version information block 040904E4), and the printf conversions of the text replaced.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// The longest text the program's 260-character buffers hold with their terminator.
inline constexpr size_t kMaxMessageLength = 259;

// The kind of text an option gives.
enum class TextKind {
    Plain,     // printed as an argument or compared (names, version): no control characters
    FileName,  // a bare file name: also no path separators or drive colon
    Format,  // printed as a format: the same conversions as the text it replaces, newlines allowed
};

// Checks text (UTF-8, as typed) for message original. false with the reason in *error.
bool CheckText(const std::string& text, TextKind kind, const std::string& original,
               std::string* error);

// The UTF-8 text as UTF-16 units (every character of Windows-1252 is one unit). Valid only for
// a text that CheckText accepted.
std::u16string ToUtf16(const std::string& text);
// UTF-16 units as UTF-8.
std::string ToUtf8(const std::u16string& text);
