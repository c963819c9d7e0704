#include "payload/program_layout.h"

#include <algorithm>

#include "payload/payload_section.h"
#include "pe/pe_image.h"
#include "pe/string_table.h"

namespace payload {

bool PlanWindowsProgram(std::span<const uint8_t> stub, std::vector<pe::Resource> resources,
                        const std::map<uint32_t, std::u16string>& texts, uint64_t archiveSize,
                        const RemovalList* removals, ProgramPlan* plan, std::string* error) {
    *plan = ProgramPlan{};
    const auto type = pe::Named("PAQFILE");
    const auto name = pe::Named("IDR_QFILE");
    uint32_t language = 0;  // neutral, as resources/payload.rc gives it
    for (const auto& resource : resources) {
        if (resource.type == pe::Numbered(pe::kStringTableType)) {
            language = resource.language;
            break;
        }
    }
    // The archive of a finished program as stub goes; the new one is written by the caller.
    // and so does the removal block of a delta update as stub: only this update's own is kept.
    const auto removalsType = pe::Named(kRemovalsResourceType);
    const auto removalsName = pe::Named(kRemovalsResourceName);
    std::erase_if(resources, [&](const pe::Resource& r) {
        return (r.type == type && r.name == name) ||
               (r.type == removalsType && r.name == removalsName);
    });
    if (removals != nullptr) {
        pe::Resource block;
        block.type = removalsType;
        block.name = removalsName;
        block.language = language;
        block.data = MakeRemovalBlock(*removals);
        resources.push_back(std::move(block));
    }
    pe::Resource payload;
    payload.type = type;
    payload.name = name;
    payload.language = language;
    payload.streamedSize = archiveSize;
    resources.push_back(std::move(payload));
    for (const auto& [id, text] : texts) {
        pe::SetString(&resources, id, text, language);
    }
    pe::ImageLayout layout;
    pe::WriteReport report;
    if (!pe::LayOutResources(stub, resources, &layout, &report, error)) return false;
    plan->head = std::move(layout.head);
    plan->archiveSize = layout.streamedSize;
    plan->tail = std::move(layout.tail);
    plan->checksumOffset = layout.checksumOffset;
    plan->droppedSignature = report.droppedSignature;
    return true;
}

bool PlanPosixProgram(std::span<const uint8_t> stub, const std::vector<CarriedText>& carried,
                      uint64_t archiveSize, const RemovalList* removals, ProgramPlan* plan,
                      std::string* error) {
    *plan = ProgramPlan{};
    // A stub made the older way keeps only the program in front of its trailer.
    CarriedPayload where;
    uint64_t programSize = stub.size();
    if (LocateCarriedPayload(stub, &where)) programSize = where.programSize;
    const auto program = stub.first(static_cast<size_t>(programSize));
    const std::vector<uint8_t> block =
        removals != nullptr ? MakeRemovalBlock(*removals) : std::vector<uint8_t>{};
    const std::vector<uint8_t> texts = MakeCarriedTexts(archiveSize, carried, block);
    SectionLayout layout;
    if (!LayOutPayloadSection(program, archiveSize + texts.size(), &layout, error)) {
        return false;
    }
    plan->head = std::move(layout.head);
    plan->archiveSize = archiveSize;
    plan->tail = texts;
    plan->tail.insert(plan->tail.end(), layout.tail.begin(), layout.tail.end());
    plan->executable = true;
    return true;
}

}  // namespace payload
