#include "payload/elf_file.h"

#include <algorithm>

namespace payload {
namespace {

// Far more than any program has; the tables and names are read whole.
constexpr uint32_t kMaxSections = 4096;
constexpr uint32_t kMaxSegments = 4096;
constexpr uint64_t kMaxNamesSize = 1 << 20;

uint64_t Field(const std::vector<uint8_t>& bytes, uint64_t offset, size_t size) {
    uint64_t value = 0;
    for (size_t i = size; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

bool Within(uint64_t fileSize, uint64_t offset, uint64_t count) {
    return offset <= fileSize && count <= fileSize - offset;
}

bool Read(uint64_t fileSize, const ReadAt& read, uint64_t offset, uint64_t count,
          std::vector<uint8_t>* bytes) {
    if (!Within(fileSize, offset, count)) return false;
    bytes->resize(static_cast<size_t>(count));
    return count == 0 || read(offset, bytes->data(), bytes->size());
}

bool Refuse(std::string* error, const char* reason) {
    *error = std::string("not an ELF program that can carry a payload (") + reason + ")";
    return false;
}

}  // namespace

bool ReadElf(uint64_t fileSize, const ReadAt& read, ElfFile* elf, std::string* error) {
    *elf = ElfFile{};
    std::vector<uint8_t> header;
    if (!Read(fileSize, read, 0, 64, &header) || header[0] != 0x7F || header[1] != 'E' ||
        header[2] != 'L' || header[3] != 'F') {
        return Refuse(error, "no ELF header");
    }
    if (header[5] != 1 || (header[4] != 1 && header[4] != 2)) {
        return Refuse(error, "not a little-endian 32-bit or 64-bit file");
    }
    const bool wide = elf->wide = header[4] == 2;
    const uint64_t segmentTable = Field(header, wide ? 32 : 28, wide ? 8 : 4);
    elf->sectionTable = Field(header, elf->SectionTableField(), wide ? 8 : 4);
    const uint64_t headerSize = Field(header, wide ? 52 : 40, 2);
    const uint32_t segmentEntrySize = static_cast<uint32_t>(Field(header, wide ? 54 : 42, 2));
    const uint32_t segmentCount = static_cast<uint32_t>(Field(header, wide ? 56 : 44, 2));
    elf->sectionEntrySize = static_cast<uint32_t>(Field(header, wide ? 58 : 46, 2));
    const uint32_t sectionCount = static_cast<uint32_t>(Field(header, elf->SectionCountField(), 2));
    elf->namesIndex = static_cast<uint32_t>(Field(header, wide ? 62 : 50, 2));

    std::vector<uint8_t> segments;
    if (segmentCount > kMaxSegments || segmentEntrySize < (wide ? 56u : 32u) ||
        !Read(fileSize, read, segmentTable, uint64_t{segmentCount} * segmentEntrySize, &segments)) {
        return Refuse(error, "damaged program headers");
    }
    // The loaded part holds at least the file's own header, whatever size the header claims:
    // the layout writes the section table's place and count into it.
    const uint64_t ownHeaderSize = wide ? 64 : 52;
    elf->loadedEnd = std::max({headerSize, ownHeaderSize, segmentTable + segments.size()});
    for (uint32_t i = 0; i < segmentCount; ++i) {
        const uint64_t at = uint64_t{i} * segmentEntrySize;
        const uint64_t offset = Field(segments, at + (wide ? 8 : 4), wide ? 8 : 4);
        const uint64_t size = Field(segments, at + (wide ? 32 : 16), wide ? 8 : 4);
        if (!Within(fileSize, offset, size)) return Refuse(error, "a segment outside the file");
        if (size != 0) elf->loadedEnd = std::max(elf->loadedEnd, offset + size);
    }

    if (elf->loadedEnd > fileSize) return Refuse(error, "headers outside the file");

    std::vector<uint8_t> table;
    if (sectionCount == 0 || sectionCount > kMaxSections || elf->namesIndex >= sectionCount ||
        elf->sectionEntrySize < (wide ? 64u : 40u) ||
        !Read(fileSize, read, elf->sectionTable, uint64_t{sectionCount} * elf->sectionEntrySize,
              &table)) {
        return Refuse(error, "no section table");
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = uint64_t{i} * elf->sectionEntrySize;
        const size_t word = wide ? 8 : 4;
        ElfSection section;
        section.nameOffset = Field(table, at, 4);
        section.type = static_cast<uint32_t>(Field(table, at + 4, 4));
        section.flags = Field(table, at + 8, word);
        section.offset = Field(table, at + (wide ? 24 : 16), word);
        section.size = Field(table, at + (wide ? 32 : 20), word);
        section.align = Field(table, at + (wide ? 48 : 32), word);
        if (!Within(fileSize, section.offset, section.FileSize())) {
            return Refuse(error, "a section outside the file");
        }
        if ((section.flags & kSectionAlloc) != 0 && section.FileSize() != 0) {
            elf->loadedEnd = std::max(elf->loadedEnd, section.offset + section.size);
        }
        elf->sections.push_back(section);
    }
    const ElfSection& names = elf->sections[elf->namesIndex];
    std::vector<uint8_t> text;
    if (names.FileSize() > kMaxNamesSize ||
        !Read(fileSize, read, names.offset, names.FileSize(), &text)) {
        return Refuse(error, "damaged section names");
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t start = elf->sections[i].nameOffset;
        if (start >= text.size()) continue;  // no name
        const auto end = std::find(text.begin() + static_cast<ptrdiff_t>(start), text.end(), 0);
        elf->sections[i].name.assign(text.begin() + static_cast<ptrdiff_t>(start), end);
    }
    return true;
}

}  // namespace payload
