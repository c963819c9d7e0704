// How an update program is laid out around its archive, for zkarc sfx, which writes one from a
// stub (payload/program_file.h reads it back): the bytes in front of the archive and those after
// it, so that the archive itself is copied in piece by piece and never held in memory.
// Windows: the archive is the resource PAQFILE/IDR_QFILE, the texts are the strings of the
// program's table and a delta update's removal block is the resource REMOVALS/IDR_REMOVALS.
// POSIX: the archive, the texts carried and the removal block are the payload section.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "payload/payload_trailer.h"
#include "payload/removal_list.h"
#include "pe/pe_resources.h"

namespace payload {

struct ProgramPlan {
    std::vector<uint8_t> head;  // the bytes in front of the archive
    uint64_t archiveSize = 0;
    std::vector<uint8_t> tail;  // the bytes after it
    // Windows: where the header checksum goes in head, to be set over the whole file.
    std::optional<uint64_t> checksumOffset;
    bool executable = false;  // POSIX: the program must run
    bool droppedSignature = false;
};

// The Windows program: the stub with resources (its own, read from it) where the archive is the
// resource PAQFILE/IDR_QFILE and texts (by id) replace the strings of its table. A delta update
// (removals not nullptr) carries its removal block as the resource REMOVALS/IDR_REMOVALS; any
// other program carries none, whatever its stub carried.
bool PlanWindowsProgram(std::span<const uint8_t> stub, std::vector<pe::Resource> resources,
                        const std::map<uint32_t, std::u16string>& texts, uint64_t archiveSize,
                        const RemovalList* removals, ProgramPlan* plan, std::string* error);

// The POSIX program: the stub's program (less the payload it may carry) with a payload section
// that holds the archive and the texts carried, behind the version 2 trailer; a delta update
// (removals not nullptr) has its removal block after the texts, behind the version 3 trailer.
bool PlanPosixProgram(std::span<const uint8_t> stub, const std::vector<CarriedText>& carried,
                      uint64_t archiveSize, const RemovalList* removals, ProgramPlan* plan,
                      std::string* error);

}  // namespace payload
