// Reading the headers of a PE image (public PE/COFF layout): MZ header, "PE\0\0", COFF header,
// optional header (PE32 or PE32+), section table.
#include "pe/pe_image.h"

namespace pe {
namespace {

constexpr uint32_t kOptionalMagicPe32 = 0x10B;
constexpr uint32_t kOptionalMagicPe32Plus = 0x20B;
constexpr uint32_t kMaxSections = 96;

bool Has(std::span<const uint8_t> bytes, uint64_t offset, uint64_t count) {
    return offset <= bytes.size() && count <= bytes.size() - offset;
}

bool Refuse(std::string* error, const char* reason) {
    *error = reason;
    return false;
}

}  // namespace

uint32_t ReadU16(std::span<const uint8_t> bytes, uint64_t offset) {
    return bytes[offset] | (uint32_t{bytes[offset + 1]} << 8);
}

uint32_t ReadU32(std::span<const uint8_t> bytes, uint64_t offset) {
    return ReadU16(bytes, offset) | (ReadU16(bytes, offset + 2) << 16);
}

void WriteU16(std::vector<uint8_t>* bytes, uint64_t offset, uint32_t value) {
    (*bytes)[offset] = static_cast<uint8_t>(value);
    (*bytes)[offset + 1] = static_cast<uint8_t>(value >> 8);
}

void WriteU32(std::vector<uint8_t>* bytes, uint64_t offset, uint32_t value) {
    WriteU16(bytes, offset, value & 0xFFFF);
    WriteU16(bytes, offset + 2, value >> 16);
}

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void Image::Directory(uint32_t index, uint32_t* address, uint32_t* size) const {
    *address = 0;
    *size = 0;
    if (index >= directoryCount) return;
    *address = ReadU32(file, directoriesOffset + 8 * index);
    *size = ReadU32(file, directoriesOffset + 8 * index + 4);
}

Section ReadSection(std::span<const uint8_t> file, uint64_t offset) {
    Section section;
    for (size_t k = 0; k < section.name.size(); ++k) section.name[k] = file[offset + k];
    section.virtualSize = ReadU32(file, offset + 8);
    section.virtualAddress = ReadU32(file, offset + 12);
    section.rawSize = ReadU32(file, offset + 16);
    section.rawPointer = ReadU32(file, offset + 20);
    section.characteristics = ReadU32(file, offset + 36);
    return section;
}

bool MapRva(std::span<const uint8_t> file, const SectionTable& table, uint64_t rva, uint64_t count,
            uint64_t* offset) {
    if (!Has(file, table.offset, uint64_t{table.count} * kSectionHeaderSize)) return false;
    for (uint32_t i = 0; i < table.count; ++i) {
        const Section section = ReadSection(file, table.offset + i * kSectionHeaderSize);
        const uint64_t span = section.FileSize();
        if (rva < section.virtualAddress || rva - section.virtualAddress >= span) continue;
        const uint64_t within = rva - section.virtualAddress;
        if (count > span - within) return false;
        const uint64_t at = uint64_t{section.rawPointer} + within;
        if (!Has(file, at, count)) return false;
        *offset = at;
        return true;
    }
    return false;
}

bool Image::MapRva(uint64_t rva, uint64_t count, uint64_t* offset) const {
    return pe::MapRva(file, {sectionTableOffset, static_cast<uint32_t>(sections.size())}, rva,
                      count, offset);
}

int Image::SectionAt(uint64_t rva) const {
    for (size_t i = 0; i < sections.size(); ++i) {
        const Section& section = sections[i];
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.MemorySize()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

uint64_t Image::SymbolTableEnd() const {
    if (symbolTablePointer == 0) return 0;
    uint64_t strings = uint64_t{symbolTablePointer} + uint64_t{symbolCount} * kSymbolSize;
    if (!Has(file, strings, 4)) return strings <= file.size() ? strings : 0;
    uint64_t end = strings + ReadU32(file, strings);
    return end <= file.size() ? end : 0;
}

bool ParseImage(std::span<const uint8_t> file, Image* image, std::string* error) {
    *image = Image{};
    image->file = file;
    if (!Has(file, 0, 64) || file[0] != 'M' || file[1] != 'Z') {
        return Refuse(error, "not a Windows program (no MZ header)");
    }
    uint64_t pe = ReadU32(file, 0x3C);
    if (!Has(file, pe, 24) || file[pe] != 'P' || file[pe + 1] != 'E' || file[pe + 2] != 0 ||
        file[pe + 3] != 0) {
        return Refuse(error, "not a PE image (no PE signature)");
    }
    image->coffOffset = pe + 4;
    uint32_t sectionCount = ReadU16(file, image->coffOffset + 2);
    image->symbolTablePointer = ReadU32(file, image->coffOffset + 8);
    image->symbolCount = ReadU32(file, image->coffOffset + 12);
    uint32_t optionalSize = ReadU16(file, image->coffOffset + 16);
    image->optionalOffset = image->coffOffset + 20;
    if (!Has(file, image->optionalOffset, optionalSize) || optionalSize < 2) {
        return Refuse(error, "truncated PE optional header");
    }
    uint32_t magic = ReadU16(file, image->optionalOffset);
    uint64_t countField;
    if (magic == kOptionalMagicPe32) {
        countField = 92;
    } else if (magic == kOptionalMagicPe32Plus) {
        countField = 108;
        image->wide = true;
    } else {
        return Refuse(error, "unknown PE optional header");
    }
    if (optionalSize < countField + 4) return Refuse(error, "truncated PE optional header");
    const uint64_t optional = image->optionalOffset;
    image->sectionAlignment = ReadU32(file, optional + 32);
    image->fileAlignment = ReadU32(file, optional + 36);
    image->sizeOfImageOffset = optional + 56;
    image->sizeOfHeaders = ReadU32(file, optional + 60);
    image->checksumOffset = optional + 64;
    image->directoryCount = ReadU32(file, optional + countField);
    image->directoriesOffset = optional + countField + 4;
    if (image->directoryCount > (optionalSize - countField - 4) / 8) {
        return Refuse(error, "damaged PE optional header (data directories)");
    }
    auto powerOfTwo = [](uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
    if (!powerOfTwo(image->fileAlignment) || !powerOfTwo(image->sectionAlignment) ||
        image->fileAlignment > 0x10000 || image->sectionAlignment < image->fileAlignment) {
        return Refuse(error, "damaged PE optional header (alignments)");
    }
    image->sectionTableOffset = image->optionalOffset + optionalSize;
    if (sectionCount == 0 || sectionCount > kMaxSections ||
        !Has(file, image->sectionTableOffset, sectionCount * kSectionHeaderSize)) {
        return Refuse(error, "truncated or damaged PE section table");
    }
    if (image->sizeOfHeaders > file.size() ||
        image->sizeOfHeaders < image->sectionTableOffset + sectionCount * kSectionHeaderSize) {
        return Refuse(error, "damaged PE headers (SizeOfHeaders)");
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const Section section =
            ReadSection(file, image->sectionTableOffset + i * kSectionHeaderSize);
        if (section.rawSize != 0 && !Has(file, section.rawPointer, section.rawSize)) {
            return Refuse(error, "truncated PE image (a section lies beyond the end of the file)");
        }
        if (uint64_t{section.virtualAddress} + section.MemorySize() > UINT32_MAX) {
            return Refuse(error, "damaged PE section table (a section beyond 4 GiB)");
        }
        if (!image->sections.empty()) {
            const Section& previous = image->sections.back();
            if (section.virtualAddress <
                uint64_t{previous.virtualAddress} + previous.MemorySize()) {
                return Refuse(error, "damaged PE section table (overlapping sections)");
            }
        }
        image->sections.push_back(section);
    }
    return true;
}

}  // namespace pe
