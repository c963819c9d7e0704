// One resource of a Windows program file, as the resource tree names it: type, name and
// language, with its data. Reading a program file answers a list of these; writing takes one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

// A resource type or name: a number, or (when text is not empty) a name in UTF-16.
struct ResourceKey {
    uint32_t id = 0;
    std::u16string text;

    bool named() const { return !text.empty(); }
    bool operator==(const ResourceKey& other) const { return id == other.id && text == other.text; }
};

// A key from an ASCII name (resource compilers store names in capitals).
ResourceKey Named(const char* name);
inline ResourceKey Numbered(uint32_t id) {
    return ResourceKey{id, {}};
}

struct Resource {
    ResourceKey type;
    ResourceKey name;
    uint32_t language = 0;
    uint32_t codePage = 0;
    std::vector<uint8_t> data;
    // LayOutResources: when not 0, the resource's data is not in data but this many bytes that
    // the caller writes where the layout leaves room for them (one resource of a list at most).
    uint64_t streamedSize = 0;
};

inline constexpr uint32_t kStringTableType = 6;  // RT_STRING

}  // namespace pe
