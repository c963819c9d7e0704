// The program's messages on POSIX: the table compiled into the program from the same source as
// the Win32 STRINGTABLE (resources/message_table.h). Kept in a file of its own, so that only
// programs that load messages need the table linked in.
#include <cstring>

#include "frontend/platform/product.h"
#include "resources/message_table.h"

namespace platform {

int LoadProgramString(uint32_t id, char* buffer, int capacity) {
    if (capacity <= 0) return 0;
    const char* text = resources::MessageText(id);
    if (text == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(capacity - 1)) length = static_cast<size_t>(capacity - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

}  // namespace platform
