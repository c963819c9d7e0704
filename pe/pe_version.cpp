// The PE reader: DOS header, PE header, section table, resource directory, and the tree of a
// VS_VERSIONINFO block. All arithmetic on offsets is done in 64 bits and every read goes
// through Reader, which refuses anything outside the buffer, so hostile bytes cannot make it
// read out of bounds or loop: the resource walk has three fixed levels, and the version walk
// moves strictly forwards by at least one node header per step.
#include "pe/pe_version.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pe/pe_image.h"
#include "platform/utf8.h"

namespace pe {
namespace {

constexpr uint32_t kVersionResourceType = 16;  // RT_VERSION
constexpr uint32_t kSubdirectoryBit = 0x80000000u;
constexpr uint64_t kResourceEntrySize = 8;
constexpr uint64_t kNodeHeaderSize = 6;  // wLength, wValueLength, wType

// Bounds-checked little-endian reads over one buffer.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    bool U16(uint64_t offset, uint32_t* value) const {
        if (!Has(offset, 2)) return false;
        const uint8_t* p = bytes_.data() + offset;
        *value = p[0] | (uint32_t{p[1]} << 8);
        return true;
    }
    bool U32(uint64_t offset, uint32_t* value) const {
        if (!Has(offset, 4)) return false;
        const uint8_t* p = bytes_.data() + offset;
        *value = p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
        return true;
    }
    uint64_t size() const { return bytes_.size(); }
    std::span<const uint8_t> bytes() const { return bytes_; }
    std::span<const uint8_t> Slice(uint64_t offset, uint64_t count) const {
        return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(count));
    }

  private:
    std::span<const uint8_t> bytes_;
};

// One entry of a resource directory: its name or id, and where it leads.
struct ResourceEntry {
    uint32_t name = 0;
    uint32_t target = 0;
};

// Reads the directory at offset within the resource data (an offset relative to resourceRva).
// With wantedId, the entry with that id; otherwise the first entry, named or not.
bool ReadResourceEntry(const Reader& file, const SectionTable& sections, uint64_t resourceRva,
                       uint32_t directoryOffset, const uint32_t* wantedId, ResourceEntry* found) {
    uint64_t header;
    if (!MapRva(file.bytes(), sections, resourceRva + directoryOffset, 16, &header)) return false;
    uint32_t namedCount, idCount;
    if (!file.U16(header + 12, &namedCount) || !file.U16(header + 14, &idCount)) return false;
    uint64_t total = uint64_t{namedCount} + idCount;
    if (total == 0) return false;
    uint64_t entries;
    uint64_t first = wantedId ? namedCount : 0;  // id entries follow the named ones
    uint64_t last = wantedId ? total : 1;
    for (uint64_t i = first; i < last; ++i) {
        if (!MapRva(file.bytes(), sections,
                    resourceRva + directoryOffset + 16 + i * kResourceEntrySize, kResourceEntrySize,
                    &entries)) {
            return false;
        }
        ResourceEntry entry;
        if (!file.U32(entries, &entry.name) || !file.U32(entries + 4, &entry.target)) {
            return false;
        }
        if (!wantedId || entry.name == *wantedId) {
            *found = entry;
            return true;
        }
    }
    return false;
}

uint64_t AlignUp4(uint64_t offset) {
    return (offset + 3) & ~uint64_t{3};
}

// One node of a version block: [start, end), its key and where its value and children lie.
struct VersionNode {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t keyStart = 0;
    uint64_t keyUnits = 0;  // UTF-16 units before the key's terminator
    uint32_t valueLength = 0;
    uint32_t type = 0;
    uint64_t valueStart = 0;
    uint64_t childrenStart = 0;
};

// Parses the node at start, which must lie within [start, limit). A node claiming more than
// its parent holds is cut to the parent's end.
bool ParseNode(const Reader& block, uint64_t start, uint64_t limit, VersionNode* node) {
    uint32_t length;
    if (start + kNodeHeaderSize > limit || !block.U16(start, &length)) return false;
    if (length < kNodeHeaderSize) return false;
    node->start = start;
    node->end = start + length < limit ? start + length : limit;
    if (!block.U16(start + 2, &node->valueLength) || !block.U16(start + 4, &node->type)) {
        return false;
    }
    node->keyStart = start + kNodeHeaderSize;
    uint64_t at = node->keyStart;
    for (;;) {
        uint32_t unit;
        if (at + 2 > node->end || !block.U16(at, &unit)) return false;
        if (unit == 0) break;
        at += 2;
    }
    node->keyUnits = (at - node->keyStart) / 2;
    node->valueStart = AlignUp4(at + 2);
    // A text value's length counts UTF-16 units, any other value's counts bytes.
    uint64_t valueBytes = node->type == 1 ? uint64_t{node->valueLength} * 2 : node->valueLength;
    node->childrenStart = AlignUp4(node->valueStart + valueBytes);
    return true;
}

char FoldCase(uint32_t c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

bool KeyMatches(const Reader& block, const VersionNode& node, const char* name, size_t length) {
    if (node.keyUnits != length) return false;
    for (size_t i = 0; i < length; ++i) {
        uint32_t unit;
        if (!block.U16(node.keyStart + 2 * i, &unit) || unit > 0x7F) return false;
        if (FoldCase(unit) != FoldCase(static_cast<unsigned char>(name[i]))) return false;
    }
    return true;
}

// The first child of parent whose key is name[0, length).
bool FindChild(const Reader& block, const VersionNode& parent, const char* name, size_t length,
               VersionNode* child) {
    uint64_t at = parent.childrenStart;
    while (at + kNodeHeaderSize <= parent.end) {
        if (!ParseNode(block, at, parent.end, child)) return false;
        if (KeyMatches(block, *child, name, length)) return true;
        at = AlignUp4(child->end);
    }
    return false;
}

// The node's value as UTF-8: UTF-16 units up to the first zero or the node's end. A lone
// surrogate becomes U+FFFD.
void ReadText(const Reader& block, const VersionNode& node, std::string* value) {
    value->clear();
    if (node.valueLength == 0) return;
    constexpr uint32_t kReplacement = 0xFFFD;
    uint64_t at = node.valueStart;
    uint32_t unit;
    while (at + 2 <= node.end && block.U16(at, &unit) && unit != 0) {
        at += 2;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            uint32_t low;
            if (at + 2 <= node.end && block.U16(at, &low) && low >= 0xDC00 && low <= 0xDFFF) {
                at += 2;
                platform::AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), value);
            } else {
                platform::AppendUtf8(kReplacement, value);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            platform::AppendUtf8(kReplacement, value);
        } else {
            platform::AppendUtf8(unit, value);
        }
    }
}

}  // namespace

bool FindVersionResource(std::span<const uint8_t> bytes, std::span<const uint8_t>* resource) {
    Reader file(bytes);
    uint32_t magic, peOffset;
    if (!file.U16(0, &magic) || magic != 0x5A4D) return false;  // "MZ"
    if (!file.U32(0x3C, &peOffset) || !file.U32(peOffset, &magic)) return false;
    if (magic != 0x00004550) return false;  // "PE\0\0"
    uint64_t coff = uint64_t{peOffset} + 4;
    SectionTable sections;
    uint32_t optionalSize, optionalMagic;
    if (!file.U16(coff + 2, &sections.count) || !file.U16(coff + 16, &optionalSize)) return false;
    uint64_t optional = coff + 20;
    if (!file.U16(optional, &optionalMagic)) return false;
    uint64_t countField, directories;
    if (optionalMagic == 0x10B) {  // PE32
        countField = 92;
        directories = 96;
    } else if (optionalMagic == 0x20B) {  // PE32+
        countField = 108;
        directories = 112;
    } else {
        return false;
    }
    uint32_t directoryCount;
    uint64_t resourceField = directories + kResourceDirectory * 8;
    if (!file.U32(optional + countField, &directoryCount) || directoryCount <= kResourceDirectory ||
        resourceField + 8 > optionalSize) {
        return false;
    }
    uint32_t resourceRva, resourceSize;
    if (!file.U32(optional + resourceField, &resourceRva) ||
        !file.U32(optional + resourceField + 4, &resourceSize) || resourceRva == 0) {
        return false;
    }
    sections.offset = optional + optionalSize;
    if (!file.Has(sections.offset, uint64_t{sections.count} * kSectionHeaderSize)) {
        return false;
    }

    // Type, then name, then language: the first two levels lead to subdirectories, the third
    // to the data entry.
    ResourceEntry type, name, language;
    const uint32_t versionType = kVersionResourceType;
    if (!ReadResourceEntry(file, sections, resourceRva, 0, &versionType, &type) ||
        !(type.target & kSubdirectoryBit) ||
        !ReadResourceEntry(file, sections, resourceRva, type.target & ~kSubdirectoryBit, nullptr,
                           &name) ||
        !(name.target & kSubdirectoryBit) ||
        !ReadResourceEntry(file, sections, resourceRva, name.target & ~kSubdirectoryBit, nullptr,
                           &language) ||
        (language.target & kSubdirectoryBit)) {
        return false;
    }
    uint64_t dataEntry, data;
    uint32_t dataRva, dataSize;
    if (!MapRva(file.bytes(), sections, uint64_t{resourceRva} + language.target, 16, &dataEntry) ||
        !file.U32(dataEntry, &dataRva) || !file.U32(dataEntry + 4, &dataSize) ||
        !MapRva(file.bytes(), sections, dataRva, dataSize, &data)) {
        return false;
    }
    *resource = file.Slice(data, dataSize);
    return true;
}

namespace {

// The node at path from the root of a version block (the root itself for an empty path).
bool FindNode(const Reader& block, const char* path, VersionNode* node) {
    if (!ParseNode(block, 0, block.size(), node)) return false;
    const char* at = path;
    while (*at != '\0') {
        if (*at == '\\') {
            ++at;
            continue;
        }
        size_t length = std::strcspn(at, "\\");
        VersionNode child;
        if (!FindChild(block, *node, at, length, &child)) return false;
        *node = child;
        at += length;
    }
    return true;
}

// The key of a node as text; its units above 0x7F become '?'.
std::string KeyText(const Reader& block, const VersionNode& node) {
    std::string key;
    uint32_t unit;
    for (uint64_t i = 0; i < node.keyUnits && block.U16(node.keyStart + 2 * i, &unit); ++i) {
        key.push_back(unit <= 0x7F ? static_cast<char>(unit) : '?');
    }
    return key;
}

}  // namespace

bool QueryVersionText(std::span<const uint8_t> bytes, const char* path, std::string* value) {
    Reader block(bytes);
    VersionNode node;
    if (!FindNode(block, path, &node)) return false;
    if (node.start == 0) return false;  // the root holds a binary value, no text
    ReadText(block, node, value);
    return true;
}

std::vector<std::string> VersionStringBlocks(std::span<const uint8_t> bytes) {
    Reader block(bytes);
    VersionNode parent;
    std::vector<std::string> keys;
    if (!FindNode(block, "\\StringFileInfo", &parent) || parent.start == 0) return keys;
    VersionNode child;
    for (uint64_t at = parent.childrenStart; at + kNodeHeaderSize <= parent.end;
         at = AlignUp4(child.end)) {
        if (!ParseNode(block, at, parent.end, &child)) break;
        keys.push_back(KeyText(block, child));
    }
    return keys;
}

std::vector<std::string> VersionTranslations(std::span<const uint8_t> bytes) {
    Reader block(bytes);
    VersionNode node;
    std::vector<std::string> keys;
    if (!FindNode(block, "\\VarFileInfo\\Translation", &node) || node.start == 0) return keys;
    // Pairs of 16-bit words: the language, then the code page.
    const uint64_t end = std::min<uint64_t>(node.valueStart + node.valueLength, node.end);
    uint32_t language, codePage;
    for (uint64_t at = node.valueStart; at + 4 <= end; at += 4) {
        if (!block.U16(at, &language) || !block.U16(at + 2, &codePage)) break;
        char key[9];
        std::snprintf(key, sizeof key, "%04X%04X", static_cast<unsigned>(language),
                      static_cast<unsigned>(codePage));
        keys.push_back(key);
    }
    return keys;
}

}  // namespace pe
