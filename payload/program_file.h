// Update programs told from other files by their bytes, with the archive they carry (the Win32
// program's PAQFILE resource, the POSIX program's payload trailer) and a delta update's removal
// block.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace payload {

enum class ProgramKind {
    kNone,   // not one of our update programs
    kWin32,  // a PE image whose string table holds every message of the table
    kPosix,  // an ELF program holding the update program's mark
};

// Which update program file is, by its bytes.
ProgramKind KindOfProgram(std::span<const uint8_t> file);

// The archive an update program carries. false with the reason when the file is one of our
// update programs without an archive; also false, with an empty reason, for any other file.
bool FindCarriedArchive(std::span<const uint8_t> file, std::vector<uint8_t>* archive,
                        std::string* error);

// The removal block a delta update program carries, unread (payload/removal_list.h): the
// Win32 program's resource REMOVALS/IDR_REMOVALS, the POSIX program's block behind a version 3
// trailer. false when the file carries none (any program that is no delta update, any other
// file).
bool FindCarriedRemovals(std::span<const uint8_t> file, std::vector<uint8_t>* block);

// Checks that the ELF program of the first programSize bytes of file is whole: its header,
// tables, names, loaded segments and sections lie within them. false with the reason
// otherwise.
bool CheckElf(std::span<const uint8_t> file, uint64_t programSize, std::string* error);

}  // namespace payload
