// String table blocks: resource name n (numbered) holds sixteen strings, each a 16-bit count
// of UTF-16 units followed by the units, an empty string being a count of 0.
#include "pe/string_table.h"

namespace pe {
namespace {

constexpr uint32_t kStringsPerBlock = 16;

std::vector<std::u16string> DecodeBlock(const std::vector<uint8_t>& data) {
    std::vector<std::u16string> strings(kStringsPerBlock);
    size_t at = 0;
    for (uint32_t i = 0; i < kStringsPerBlock && at + 2 <= data.size(); ++i) {
        size_t length = data[at] | (size_t{data[at + 1]} << 8);
        at += 2;
        for (size_t k = 0; k < length && at + 2 <= data.size(); ++k, at += 2) {
            strings[i].push_back(static_cast<char16_t>(data[at] | (data[at + 1] << 8)));
        }
    }
    return strings;
}

std::vector<uint8_t> EncodeBlock(const std::vector<std::u16string>& strings) {
    std::vector<uint8_t> data;
    for (const std::u16string& text : strings) {
        data.push_back(static_cast<uint8_t>(text.size()));
        data.push_back(static_cast<uint8_t>(text.size() >> 8));
        for (char16_t unit : text) {
            data.push_back(static_cast<uint8_t>(unit));
            data.push_back(static_cast<uint8_t>(unit >> 8));
        }
    }
    return data;
}

}  // namespace

std::map<uint32_t, std::u16string> ReadStrings(const std::vector<Resource>& resources) {
    std::map<uint32_t, std::u16string> strings;
    for (const Resource& resource : resources) {
        if (resource.type.named() || resource.type.id != kStringTableType) continue;
        if (resource.name.named() || resource.name.id == 0) continue;
        const uint32_t first = (resource.name.id - 1) * kStringsPerBlock;
        const auto block = DecodeBlock(resource.data);
        for (uint32_t i = 0; i < kStringsPerBlock; ++i) {
            if (!block[i].empty()) strings.emplace(first + i, block[i]);  // first language wins
        }
    }
    return strings;
}

void SetString(std::vector<Resource>* resources, uint32_t id, const std::u16string& text,
               uint32_t language) {
    const ResourceKey name = Numbered(id / kStringsPerBlock + 1);
    bool found = false;
    for (Resource& resource : *resources) {
        if (resource.type == Numbered(kStringTableType) && resource.name == name) {
            auto block = DecodeBlock(resource.data);
            block[id % kStringsPerBlock] = text;
            resource.data = EncodeBlock(block);
            found = true;
        }
    }
    if (found) return;
    Resource block;
    block.type = Numbered(kStringTableType);
    block.name = name;
    block.language = language;
    std::vector<std::u16string> strings(kStringsPerBlock);
    strings[id % kStringsPerBlock] = text;
    block.data = EncodeBlock(strings);
    resources->push_back(std::move(block));
}

}  // namespace pe
