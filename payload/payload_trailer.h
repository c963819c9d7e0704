// How the POSIX update program carries its archive: the archive's bytes are appended to the
// program file, followed by a 16-byte trailer:
//
//     program bytes | archive bytes | archive size (8 bytes, little-endian) | magic "ZKPAYLD1"
//
// so the program finds the archive by reading the last 16 bytes of its own file. An archiver
// can make update programs this way without a compiler.
//
// Version 2 carries replaced message texts after the archive, with a 24-byte trailer:
//
//     program bytes | archive bytes | texts | archive size (8) | texts size (8) | "ZKPAYLD2"
//
// where texts is a list of records: message id (4 bytes), text length (4 bytes), the text in
// UTF-8 (no terminator), all little-endian. The program reads a text of this list in place
// of the one of its message table with the same id.
//
// Version 3 is written only for a delta update, which carries a removal list as well
// (payload/removal_list.h), with a 32-byte trailer:
//
//     program bytes | archive | texts | removals | archive size (8) | texts size (8) |
//     removals size (8) | "ZKPAYLD3"
//
// A program that reads only versions 1 and 2 finds no archive in such a file at all, rather
// than applying the update while leaving out its removals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/read_at.h"

namespace payload {

inline constexpr size_t kPayloadTrailerSize = 16;
inline constexpr std::array<uint8_t, 8> kPayloadMagic = {'Z', 'K', 'P', 'A', 'Y', 'L', 'D', '1'};

struct PayloadLocation {
    uint64_t offset = 0;  // of the archive's first byte in the file
    uint64_t size = 0;    // of the archive in bytes
};

// Reads the trailer of a file of fileSize bytes, given its last kPayloadTrailerSize bytes. true
// with where the archive lies when the magic matches and the archive fits in front of the
// trailer; false otherwise (also for a file shorter than the trailer).
bool LocatePayload(uint64_t fileSize, std::span<const uint8_t, kPayloadTrailerSize> trailer,
                   PayloadLocation* where);
// The same over a whole file in memory.
bool LocatePayload(std::span<const uint8_t> file, PayloadLocation* where);

// The POSIX update program holds a mark (frontend/main.cpp), by which an archiver tells it from
// other programs. It is kept here with each byte less one, so that a program that looks for
// the mark does not hold it itself: ProgramMark(1) gives the mark.
inline constexpr std::array<uint8_t, 16> kProgramMarkLessOne = {
    0x7E, 'Y', 'J', 'T', 'O', 'C', '@', 'S',
    'D',  'O', 'Q', 'N', 'F', 'Q', '@', 'L'};  // \177ZKUPDATEPROGRAM
constexpr std::array<uint8_t, 16> ProgramMark(uint8_t one) {
    std::array<uint8_t, 16> mark{};
    for (size_t i = 0; i < mark.size(); ++i)
        mark[i] = static_cast<uint8_t>(kProgramMarkLessOne[i] + one);
    return mark;
}

inline constexpr size_t kCarriedTrailerSize = 24;
inline constexpr std::array<uint8_t, 8> kCarriedMagic = {'Z', 'K', 'P', 'A', 'Y', 'L', 'D', '2'};
// The most bytes the texts of a version 2 or 3 trailer may take.
inline constexpr uint64_t kMaxCarriedTexts = 1 << 20;
inline constexpr size_t kDeltaTrailerSize = 32;
inline constexpr std::array<uint8_t, 8> kDeltaMagic = {'Z', 'K', 'P', 'A', 'Y', 'L', 'D', '3'};

// What a program file carries: after its program bytes (either trailer version), or in its
// payload section (payload/payload_section.h).
struct CarriedPayload {
    uint64_t programSize = 0;  // the bytes in front of the archive; the whole file in a section
    PayloadLocation archive;
    PayloadLocation texts;     // size 0 for version 1
    PayloadLocation removals;  // the removal block of version 3; size 0 when none
    bool inSection = false;    // in the ELF payload section
};

// The replaced message texts of a version 2 trailer.
struct CarriedText {
    uint32_t id = 0;
    std::string text;
};

// Reads the trailer (version 1, 2 or 3) of a file of fileSize bytes, given its last
// min(fileSize, kDeltaTrailerSize) bytes. true with where the parts lie when a magic matches
// and the parts fit in the file; false otherwise.
bool LocateCarriedPayload(uint64_t fileSize, std::span<const uint8_t> tail, CarriedPayload* where);
// What a program file of fileSize bytes carries: behind a trailer at its end, or else in its
// payload section, whose last bytes are a trailer (version 1, 2 or 3) for what the section
// holds.
// true with where the parts lie in the file; false when it carries neither.
bool LocateCarriedPayload(uint64_t fileSize, const ReadAt& read, CarriedPayload* where);
// The same over a whole file in memory.
bool LocateCarriedPayload(std::span<const uint8_t> file, CarriedPayload* where);
// Reads the records of a texts block. false when a record runs past the end.
bool ParseCarriedTexts(std::span<const uint8_t> block, std::vector<CarriedText>* texts);
// What follows the program bytes: the archive, the texts and the version 2 trailer; with a
// removal block (not empty), the block after the texts and the version 3 trailer.
std::vector<uint8_t> MakeCarriedPayload(std::span<const uint8_t> archive,
                                        const std::vector<CarriedText>& texts,
                                        std::span<const uint8_t> removals = {});
// What follows an archive of archiveSize bytes: the texts and the version 2 trailer; with a
// removal block (not empty), the block after the texts and the version 3 trailer.
std::vector<uint8_t> MakeCarriedTexts(uint64_t archiveSize, const std::vector<CarriedText>& texts,
                                      std::span<const uint8_t> removals = {});

// The trailer that follows an archive of size bytes.
std::array<uint8_t, kPayloadTrailerSize> MakePayloadTrailer(uint64_t size);

// Reads the file at path (as the C runtime takes it) into *bytes. false with "cannot open
// PATH: reason" or "cannot read PATH" in *error.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* error);

}  // namespace payload
