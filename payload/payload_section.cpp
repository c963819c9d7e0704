#include "payload/payload_section.h"

#include <algorithm>
#include <cstring>

#include "payload/elf_file.h"

namespace payload {
namespace {

constexpr uint32_t kSectionProgramBits = 1;  // SHT_PROGBITS
// Sections are aligned as they ask, up to a page; the payload and the table to 8 bytes.
constexpr uint64_t kMaxAlignment = 4096;
constexpr uint64_t kTableAlignment = 8;

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void Put(std::vector<uint8_t>* bytes, uint64_t offset, uint64_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) (*bytes)[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The offsets of a section header's fields in either class.
struct HeaderFields {
    size_t word;
    uint64_t type, flags, address, offset, size, link, info, align, entrySize;
};
HeaderFields FieldsOf(bool wide) {
    if (wide) return {8, 4, 8, 16, 24, 32, 40, 44, 48, 56};
    return {4, 4, 8, 12, 16, 20, 24, 28, 32, 36};
}

int PayloadIndex(const ElfFile& elf) {
    for (size_t i = 0; i < elf.sections.size(); ++i) {
        if (elf.sections[i].name == kPayloadSectionName) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

ReadAt ReadFromMemory(std::span<const uint8_t> bytes) {
    return [bytes](uint64_t offset, void* buffer, size_t count) {
        if (offset > bytes.size() || count > bytes.size() - offset) return false;
        std::memcpy(buffer, bytes.data() + offset, count);
        return true;
    };
}

bool FindPayloadSection(uint64_t fileSize, const ReadAt& read, uint64_t* offset, uint64_t* size) {
    ElfFile elf;
    std::string ignored;
    if (!ReadElf(fileSize, read, &elf, &ignored)) return false;
    const int index = PayloadIndex(elf);
    if (index < 0 || elf.sections[index].type == kSectionNoBits) return false;
    *offset = elf.sections[index].offset;
    *size = elf.sections[index].size;
    return true;
}

bool LayOutPayloadSection(std::span<const uint8_t> program, uint64_t payloadSize,
                          SectionLayout* layout, std::string* error) {
    *layout = SectionLayout{};
    ElfFile elf;
    if (!ReadElf(program.size(), ReadFromMemory(program), &elf, error)) return false;
    const int payload = PayloadIndex(elf);
    std::vector<ElfSection>& sections = elf.sections;
    // The section names gain ours when they lack it; they are then written anew at the end.
    const size_t namesIndex = elf.namesIndex;
    std::vector<uint8_t> names(
        program.begin() + static_cast<ptrdiff_t>(sections[namesIndex].offset),
        program.begin() +
            static_cast<ptrdiff_t>(sections[namesIndex].offset + sections[namesIndex].FileSize()));
    uint64_t payloadName = 0;
    if (payload < 0) {
        payloadName = names.size();
        names.insert(names.end(), kPayloadSectionName,
                     kPayloadSectionName + sizeof kPayloadSectionName);
    }

    // What is not loaded moves behind the loaded part, in its order in the file; a section
    // that straddles the end of the loaded part cannot move.
    std::vector<size_t> moving;
    for (size_t i = 0; i < sections.size(); ++i) {
        const ElfSection& section = sections[i];
        if (static_cast<int>(i) == payload || section.FileSize() == 0) continue;
        if (section.offset >= elf.loadedEnd || (i == namesIndex && payload < 0)) {
            moving.push_back(i);
        } else if (section.offset + section.size > elf.loadedEnd) {
            *error = "not an ELF program that can carry a payload (section " + section.name +
                     " lies across the end of the loaded part)";
            return false;
        }
    }
    std::stable_sort(moving.begin(), moving.end(),
                     [&](size_t a, size_t b) { return sections[a].offset < sections[b].offset; });
    std::vector<uint8_t>& head = layout->head;
    head.assign(program.begin(), program.begin() + static_cast<ptrdiff_t>(elf.loadedEnd));
    for (size_t i : moving) {
        ElfSection& section = sections[i];
        head.resize(AlignUp(head.size(), std::clamp<uint64_t>(section.align, 1, kMaxAlignment)));
        const uint64_t from = section.offset;
        section.offset = head.size();
        if (i == namesIndex) {
            head.insert(head.end(), names.begin(), names.end());
            section.size = names.size();
        } else {
            head.insert(head.end(), program.begin() + static_cast<ptrdiff_t>(from),
                        program.begin() + static_cast<ptrdiff_t>(from + section.size));
        }
    }
    head.resize(AlignUp(head.size(), kTableAlignment));
    const uint64_t payloadOffset = head.size();
    layout->payloadSize = payloadSize;

    // The section table after the payload: the entries as they were, moved sections with their
    // new places, and the payload's entry (its old one, or a new one at the end, so that no
    // index that symbols and links name changes).
    const uint64_t tableOffset = AlignUp(payloadOffset + payloadSize, kTableAlignment);
    std::vector<uint8_t>& tail = layout->tail;
    tail.assign(tableOffset - (payloadOffset + payloadSize), 0);
    const uint64_t tableStart = tail.size();
    const size_t count = sections.size() + (payload < 0 ? 1 : 0);
    tail.insert(tail.end(), program.begin() + static_cast<ptrdiff_t>(elf.sectionTable),
                program.begin() + static_cast<ptrdiff_t>(elf.sectionTable +
                                                         sections.size() * elf.sectionEntrySize));
    tail.resize(tableStart + count * elf.sectionEntrySize);
    const HeaderFields field = FieldsOf(elf.wide);
    for (size_t i : moving) {
        const uint64_t entry = tableStart + i * elf.sectionEntrySize;
        Put(&tail, entry + field.offset, sections[i].offset, field.word);
        Put(&tail, entry + field.size, sections[i].size, field.word);
    }
    const size_t index = payload < 0 ? sections.size() : static_cast<size_t>(payload);
    const uint64_t entry = tableStart + index * elf.sectionEntrySize;
    std::fill(tail.begin() + static_cast<ptrdiff_t>(entry),
              tail.begin() + static_cast<ptrdiff_t>(entry + elf.sectionEntrySize), 0);
    Put(&tail, entry, payload < 0 ? payloadName : sections[index].nameOffset, 4);
    Put(&tail, entry + field.type, kSectionProgramBits, 4);
    Put(&tail, entry + field.offset, payloadOffset, field.word);
    Put(&tail, entry + field.size, payloadSize, field.word);
    Put(&tail, entry + field.align, 1, field.word);

    Put(&head, elf.SectionTableField(), tableOffset, elf.wide ? 8 : 4);
    Put(&head, elf.SectionCountField(), count, 2);
    return true;
}

}  // namespace payload
