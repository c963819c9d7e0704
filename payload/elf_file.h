// The parts of an ELF file (32 or 64 bits, little-endian) that the payload section needs: the
// header's tables, the sections with their names, and where the loaded part of the file ends.
// Every field is read through ReadAt and checked against the file's size, so any bytes at all
// may be given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "payload/read_at.h"

namespace payload {

inline constexpr uint32_t kSectionNoBits = 8;  // SHT_NOBITS: no bytes in the file
inline constexpr uint64_t kSectionAlloc = 2;   // SHF_ALLOC: loaded into memory

struct ElfSection {
    std::string name;
    uint64_t nameOffset = 0;  // in the section names
    uint32_t type = 0;
    uint64_t flags = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t align = 0;

    // The bytes the section takes in the file.
    uint64_t FileSize() const { return type == kSectionNoBits ? 0 : size; }
};

struct ElfFile {
    bool wide = false;  // 64 bits
    uint64_t sectionTable = 0;
    uint32_t sectionEntrySize = 0;
    uint32_t namesIndex = 0;  // the section holding the sections' names
    std::vector<ElfSection> sections;
    // The end of the headers and of every loaded segment's and loaded section's bytes.
    uint64_t loadedEnd = 0;

    // The offsets of the fields the layout rewrites.
    uint64_t SectionTableField() const { return wide ? 40 : 32; }
    uint64_t SectionCountField() const { return wide ? 60 : 48; }
};

// Reads the ELF file of fileSize bytes. false with the reason when it is none of ours to read:
// not ELF, not little-endian, without a section table or section names, or with tables, names,
// segments or sections outside the file.
bool ReadElf(uint64_t fileSize, const ReadAt& read, ElfFile* elf, std::string* error);

}  // namespace payload
