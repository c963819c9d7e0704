// The program's messages on Win32: its STRINGTABLE resource (resources/messages.rc).
#include <windows.h>

#include "frontend/platform/product.h"

namespace program {

int LoadProgramString(uint32_t id, char* buffer, int capacity) {
    if (capacity <= 0) return 0;
    int length = ::LoadStringA(nullptr, id, buffer, capacity);
    if (length <= 0) {
        buffer[0] = '\0';
        return 0;
    }
    return length;
}

}  // namespace program
