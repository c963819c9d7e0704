// The headers of a PE image: the section table, which turns relative virtual addresses into file
// offsets for every reader of an image; and, as the resource writer needs them, the COFF header,
// the optional header's alignments, sizes and data directories.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pe {

inline constexpr uint32_t kResourceDirectory = 2;     // IMAGE_DIRECTORY_ENTRY_RESOURCE
inline constexpr uint32_t kCertificateDirectory = 4;  // IMAGE_DIRECTORY_ENTRY_SECURITY
inline constexpr uint64_t kSectionHeaderSize = 40;
inline constexpr uint64_t kSymbolSize = 18;  // one COFF symbol table record

uint32_t ReadU16(std::span<const uint8_t> bytes, uint64_t offset);
uint32_t ReadU32(std::span<const uint8_t> bytes, uint64_t offset);
void WriteU16(std::vector<uint8_t>* bytes, uint64_t offset, uint32_t value);
void WriteU32(std::vector<uint8_t>* bytes, uint64_t offset, uint32_t value);

struct Section {
    std::array<uint8_t, 8> name{};
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t rawSize = 0;
    uint32_t rawPointer = 0;
    uint32_t characteristics = 0;

    // The bytes the section occupies in memory (its virtual size, or its raw size when that
    // is 0, as linkers of object files leave it).
    uint64_t MemorySize() const { return virtualSize != 0 ? virtualSize : rawSize; }
    // The bytes of the section that the file holds: its raw data, cut to its virtual size when
    // that is smaller (the rest of the section in memory is zeros, not in the file).
    uint64_t FileSize() const {
        return virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    }
};

// Where an image's section headers lie in its file: count headers of kSectionHeaderSize bytes
// from offset on.
struct SectionTable {
    uint64_t offset = 0;
    uint32_t count = 0;
};

// The section header at offset in file, whose kSectionHeaderSize bytes must lie within it.
Section ReadSection(std::span<const uint8_t> file, uint64_t offset);

// The file offset of the count bytes at rva: the first section whose bytes in the file hold rva
// decides, and all count bytes must lie within those. false when no section holds rva, when
// the bytes run past its end or past the file's, and when the table does not lie within the
// file.
bool MapRva(std::span<const uint8_t> file, const SectionTable& table, uint64_t rva, uint64_t count,
            uint64_t* offset);

struct Image {
    std::span<const uint8_t> file;
    bool wide = false;            // PE32+, the 64-bit image
    uint64_t coffOffset = 0;      // of the COFF header, after "PE\0\0"
    uint64_t optionalOffset = 0;  // of the optional header
    uint64_t sectionTableOffset = 0;
    uint32_t sectionAlignment = 0;
    uint32_t fileAlignment = 0;
    uint32_t sizeOfHeaders = 0;
    uint64_t sizeOfImageOffset = 0;
    uint64_t checksumOffset = 0;
    uint64_t directoriesOffset = 0;
    uint32_t directoryCount = 0;
    uint32_t symbolTablePointer = 0;
    uint32_t symbolCount = 0;
    std::vector<Section> sections;

    // The data directory entry index: its address (a file offset for the certificate table)
    // and size; both 0 when the header has no such entry.
    void Directory(uint32_t index, uint32_t* address, uint32_t* size) const;
    // MapRva over this image's section table.
    bool MapRva(uint64_t rva, uint64_t count, uint64_t* offset) const;
    // The index of the section whose memory holds rva, or -1.
    int SectionAt(uint64_t rva) const;
    // The end of the COFF symbol table and its string table in the file, or 0 without one.
    uint64_t SymbolTableEnd() const;
};

// Reads the headers of file. false with a reason when they are missing, truncated or
// inconsistent (alignments, sections outside the file).
bool ParseImage(std::span<const uint8_t> file, Image* image, std::string* error);

uint64_t AlignUp(uint64_t value, uint64_t alignment);

}  // namespace pe
