// How the POSIX update program carries its archive: the archive's bytes are appended to the
// program file, followed by a 16-byte trailer:
//
//     program bytes | archive bytes | archive size (8 bytes, little-endian) | magic "ZKPAYLD1"
//
// so the program finds the archive by reading the last 16 bytes of its own file. An archiver
// can make update programs this way without a compiler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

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

// The trailer that follows an archive of size bytes.
std::array<uint8_t, kPayloadTrailerSize> MakePayloadTrailer(uint64_t size);

// Writes the update program outPath: the stub program (less any archive and trailer it already
// carries, so a finished update program can serve as the stub), the archive, the trailer; the
// result gets the stub's permission bits. Paths as the C runtime takes them. false with a
// reason in *error when a file cannot be read or written.
bool BuildUpdateProgram(const char* stubPath, const char* archivePath, const char* outPath,
                        std::string* error);

}  // namespace platform
