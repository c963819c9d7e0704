// The locator of an archive carried by a program file (both trailer versions, and the ELF
// payload section), and the reader of the texts that version 2 carries.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "payload/payload_section.h"
#include "payload/payload_trailer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    payload::PayloadLocation where;
    if (payload::LocatePayload(file, &where)) {
        // What is found lies inside the file, in front of the trailer.
        if (where.offset > size || where.size > size - where.offset) __builtin_trap();
        if (where.offset + where.size + payload::kPayloadTrailerSize != size) __builtin_trap();
    }
    payload::CarriedPayload carried;
    if (payload::LocateCarriedPayload(file, &carried)) {
        // Program, archive and texts follow each other inside the file (the archive and texts
        // inside the program's payload section, when they are there).
        if ((carried.inSection ? carried.programSize != size
                               : carried.archive.offset != carried.programSize) ||
            carried.texts.offset != carried.archive.offset + carried.archive.size ||
            carried.texts.offset > size || carried.texts.size > size - carried.texts.offset) {
            __builtin_trap();
        }
        std::vector<payload::CarriedText> texts;
        if (payload::ParseCarriedTexts(file.subspan(carried.texts.offset, carried.texts.size),
                                       &texts)) {
            size_t total = 0;
            for (const auto& text : texts) total += 8 + text.text.size();
            if (total != carried.texts.size) __builtin_trap();
        }
    }
    // Laying a section out on any bytes either refuses them or keeps the size it was given.
    payload::SectionLayout layout;
    std::string error;
    if (payload::LayOutPayloadSection(file, 5, &layout, &error) && layout.payloadSize != 5) {
        __builtin_trap();
    }
    return 0;
}
