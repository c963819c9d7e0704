// How the POSIX update program carries its archive and texts where strip keeps them: in an ELF
// section of their own, ".zkpayload" (not loaded, no flags), holding what the version 2
// trailer describes (payload/payload_trailer.h):
//
//     archive bytes | texts | archive size (8) | texts size (8) | "ZKPAYLD2"
//
// or, for a delta update, what the version 3 trailer describes:
//
//     archive | texts | removals | archive size (8) | texts size (8) | removals size (8) |
//     "ZKPAYLD3"
//
// strip and objcopy --strip-debug keep such a section as it is and only move it, and the
// section table says where it went. zkarc adds the section to the stub's ELF file itself,
// without a compiler: the program's loaded part stays byte for byte where it was; the sections
// that are not loaded (symbols, debug information, the section names) follow it again, then
// the payload, then the section table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/read_at.h"

namespace payload {

inline constexpr char kPayloadSectionName[] = ".zkpayload";

// Where the payload section of an ELF file of fileSize bytes lies. false when the file is no
// ELF file that we can read (32 or 64 bits, little-endian), has no such section, or the
// section does not lie within it.
bool FindPayloadSection(uint64_t fileSize, const ReadAt& read, uint64_t* offset, uint64_t* size);

// An ELF program with a payload section of payloadSize bytes, in three parts: head (ending
// where the section's bytes start), the section's bytes (the caller's), tail.
struct SectionLayout {
    std::vector<uint8_t> head;
    uint64_t payloadSize = 0;
    std::vector<uint8_t> tail;
};

// Lays out program (an ELF program without anything appended) with a payload section of
// payloadSize bytes in place of the one it may have. false with the reason when the file is
// not an ELF program laid out as linkers and strip lay them out.
bool LayOutPayloadSection(std::span<const uint8_t> program, uint64_t payloadSize,
                          SectionLayout* layout, std::string* error);

}  // namespace payload
