#include "output/output_path.h"

#include <cstring>

#include "input/paths.h"
#include "output/safe_names.h"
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

bool MakeOutputPath(const char* destination, std::string_view storedName, int32_t useStoredPath,
                    OutputPath* out) {
    // A NUL inside the stored name would cut it short in every C string below.
    if (!destination || storedName.find('\0') != std::string_view::npos) return false;
    const std::string name(storedName);
    const char* part = AppendedNamePart(destination, name.c_str(), useStoredPath);
    if (!IsSafeStoredName(part, std::strlen(part), kWin32NameRules)) return false;
    // Only the part below the destination is converted: the destination is in the system's
    // code page already, and converting it again would garble any character outside ASCII.
    // Both the stored form and the converted form must fit into the path buffer.
    char joined[kOutputPathCapacity];
    if (JoinOutputPath(destination, part, joined, sizeof joined) < 0) return false;
    char converted[kOutputPathCapacity];
    if (!platform::OemToSystem(part, converted, sizeof converted) ||
        JoinOutputPath(destination, converted, joined, sizeof joined) < 0) {
        return false;
    }
    *out = SplitOutputPath(converted);
    return true;
}

OutputPath SplitOutputPath(std::string relative) {
    OutputPath path;
    for (const char* p = relative.c_str(); *p; p = platform::CharNext(p)) {
        if (*p == '\\') path.leaf = static_cast<size_t>(p - relative.c_str()) + 1;
    }
    path.relative = std::move(relative);
    return path;
}
