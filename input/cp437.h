// Code page 437, the OEM code page in which stored names and comments are kept, and UTF-8.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 form of OEM text: bytes below 0x80 stay as they are.
std::string Cp437ToUtf8(std::string_view oem);
// The OEM form of UTF-8 text. false when the text is not valid UTF-8 or holds a character
// that code page 437 cannot represent; *out is then unspecified.
bool Utf8ToCp437(std::string_view utf8, std::string* out);
