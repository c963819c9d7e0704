// The message table compiled into the POSIX program (the Win32 program carries the same texts
// as its STRINGTABLE instead).
#pragma once

#include <cstddef>
#include <cstdint>

namespace resources {

// The text with this id, or nullptr when the table holds none.
const char* MessageText(uint32_t id);

// The number of messages in the table, and the id of each (index below MessageCount()).
size_t MessageCount();
uint32_t MessageIdAt(size_t index);

}  // namespace resources
