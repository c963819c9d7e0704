#include "payload/program_file.h"

#include <algorithm>
#include <cstring>

#include "payload/elf_file.h"
#include "payload/payload_trailer.h"
#include "payload/removal_list.h"
#include "pe/pe_resources.h"
#include "pe/string_table.h"
#include "resources/message_ids.h"
#include "resources/message_table.h"

namespace payload {
namespace {

// Copies the part of file that where names (located within it by LocateCarriedPayload).
void CopyPart(std::span<const uint8_t> file, const PayloadLocation& where,
              std::vector<uint8_t>* part) {
    const auto bytes =
        file.subspan(static_cast<size_t>(where.offset), static_cast<size_t>(where.size));
    part->assign(bytes.begin(), bytes.end());
}

bool StartsWith(std::span<const uint8_t> file, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return file.size() >= length && std::memcmp(file.data(), prefix, length) == 0;
}

bool HoldsProgramMark(std::span<const uint8_t> file) {
    // The mark is made here at run time, so that zkarc itself does not hold it.
    volatile uint8_t one = 1;
    const auto mark = ProgramMark(one);
    return std::search(file.begin(), file.end(), mark.begin(), mark.end()) != file.end();
}

// Every message of the table up to 18, the last that programs made before the answer keys
// (message 19) held: those programs are still known as ours.
bool HoldsEveryMessage(const std::vector<pe::Resource>& resources) {
    const auto strings = pe::ReadStrings(resources);
    if (strings.empty()) return false;
    for (size_t i = 0; i < resources::MessageCount(); ++i) {
        const uint32_t id = resources::MessageIdAt(i);
        if (id < MessageAnswerKeys && strings.count(id) == 0) return false;
    }
    return true;
}

}  // namespace

bool CheckElf(std::span<const uint8_t> file, uint64_t programSize, std::string* error) {
    ElfFile elf;
    if (programSize > file.size()) {
        *error = "truncated or damaged ELF program";
        return false;
    }
    return ReadElf(programSize, ReadFromMemory(file.first(static_cast<size_t>(programSize))), &elf,
                   error);
}

ProgramKind KindOfProgram(std::span<const uint8_t> file) {
    if (StartsWith(file, "MZ")) {
        std::vector<pe::Resource> resources;
        std::string ignored;
        if (pe::ReadResources(file, &resources, &ignored) && HoldsEveryMessage(resources)) {
            return ProgramKind::kWin32;
        }
        return ProgramKind::kNone;
    }
    if (StartsWith(file,
                   "\x7F"
                   "ELF") &&
        HoldsProgramMark(file))
        return ProgramKind::kPosix;
    return ProgramKind::kNone;
}

bool FindCarriedArchive(std::span<const uint8_t> file, std::vector<uint8_t>* archive,
                        std::string* error) {
    error->clear();
    switch (KindOfProgram(file)) {
        case ProgramKind::kWin32: {
            std::vector<pe::Resource> resources;
            pe::ReadResources(file, &resources, error);
            const pe::Resource* payload =
                pe::FindResource(resources, pe::Named("PAQFILE"), pe::Named("IDR_QFILE"));
            if (payload == nullptr || payload->data.empty()) {
                *error = "the update program carries no archive";
                return false;
            }
            *archive = payload->data;
            return true;
        }
        case ProgramKind::kPosix: {
            CarriedPayload where;
            if (!LocateCarriedPayload(file, &where) || where.archive.size == 0) {
                *error = "the update program carries no archive";
                return false;
            }
            CopyPart(file, where.archive, archive);
            return true;
        }
        case ProgramKind::kNone:
            break;
    }
    return false;
}

bool FindCarriedRemovals(std::span<const uint8_t> file, std::vector<uint8_t>* block) {
    block->clear();
    switch (KindOfProgram(file)) {
        case ProgramKind::kWin32: {
            std::vector<pe::Resource> resources;
            std::string ignored;
            if (!pe::ReadResources(file, &resources, &ignored)) return false;
            const pe::Resource* removals = pe::FindResource(
                resources, pe::Named(kRemovalsResourceType), pe::Named(kRemovalsResourceName));
            if (removals == nullptr) return false;
            *block = removals->data;
            return true;
        }
        case ProgramKind::kPosix: {
            CarriedPayload where;
            if (!LocateCarriedPayload(file, &where) || where.removals.size == 0) return false;
            CopyPart(file, where.removals, block);
            return true;
        }
        case ProgramKind::kNone:
            break;
    }
    return false;
}

}  // namespace payload
