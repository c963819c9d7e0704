// What a delta update removes, carried in the update program beside its archive (the archive
// format stores files, never deletions): the base the update was made against, and the stored
// names of the files and directories that the release no longer has.
//
// The block is a list of records, each a kind byte, a length (4 bytes, little-endian) and that
// many bytes, after the 8 bytes "ZKREMOV1":
//
//     'B'  the base: the product the update was made against, as zkarc describes it (UTF-8)
//     'F'  a file to remove: its stored name (code page 437, backslashes, as the entries' names)
//     'D'  a directory to remove once it is empty: its stored name
//
// The Win32 program carries the block as its resource REMOVALS/IDR_REMOVALS; the POSIX program
// in its payload section, behind a version 3 trailer (payload/payload_trailer.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace payload {

struct RemovalList {
    std::string base;
    std::vector<std::string> files;
    std::vector<std::string> directories;  // deepest first
};

// The resource that holds the block in a Win32 update program.
inline constexpr char kRemovalsResourceType[] = "REMOVALS";
inline constexpr char kRemovalsResourceName[] = "IDR_REMOVALS";

// The most bytes a block may take, and the longest name in it.
inline constexpr uint64_t kMaxRemovalBlock = 16u << 20;
inline constexpr size_t kMaxRemovalName = 1024;

std::vector<uint8_t> MakeRemovalBlock(const RemovalList& list);
// Reads a block. false with the reason when it is not one: a wrong mark, a record that runs
// past the end, an unknown kind, an empty or overlong name, more than one base, or a block
// larger than kMaxRemovalBlock; also a zero byte in a name or the base. An empty base is
// written as no record.
bool ParseRemovalBlock(std::span<const uint8_t> block, RemovalList* list, std::string* error);

}  // namespace payload
