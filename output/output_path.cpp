#include "output/output_path.h"

#include <cstring>

#include "input/paths.h"
#include "platform/platform.h"

const char* AppendedNamePart(const char* destination, const char* name, int32_t useStoredPath) {
    if (useStoredPath == 0) return FileNamePart(name);
    if (destination[0] != '\0' && name[0] == '\\') return name + 1;
    return name;
}

int32_t JoinOutputPath(const char* destination, const char* part, char* out, size_t capacity) {
    const size_t destinationLength = std::strlen(destination);
    bool addSeparator = true;
    if (destinationLength > 0) {
        const char* last = platform::CharPrev(destination, destination + destinationLength);
        addSeparator = *last != '\\';
    }
    const size_t partOffset = destinationLength + (addSeparator ? 1 : 0);
    const size_t total = partOffset + std::strlen(part);
    if (total + 1 > capacity) return -1;
    std::memcpy(out, destination, destinationLength);
    if (addSeparator) out[destinationLength] = '\\';
    std::strcpy(out + partOffset, part);
    return static_cast<int32_t>(partOffset);
}
