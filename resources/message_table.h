// The message table compiled into the POSIX program (the Win32 program carries the same texts
// as its STRINGTABLE instead).
#pragma once

#include <cstdint>

namespace resources {

// The text with this id, or nullptr when the table holds none.
const char* MessageText(uint32_t id);

}  // namespace resources
