// The removal block of a delta update: written by zkarc sfx, read by the update program and by
// zkarc list and test.
#include "payload/removal_list.h"

#include <algorithm>
#include <array>

namespace payload {
namespace {

constexpr std::array<uint8_t, 8> kRemovalMark = {'Z', 'K', 'R', 'E', 'M', 'O', 'V', '1'};
constexpr uint8_t kBaseRecord = 'B';
constexpr uint8_t kFileRecord = 'F';
constexpr uint8_t kDirectoryRecord = 'D';
// A record's kind byte and its length.
constexpr size_t kRecordHead = 5;

void AppendRecord(std::vector<uint8_t>* block, uint8_t kind, const std::string& text) {
    block->push_back(kind);
    for (int i = 0; i < 4; ++i) block->push_back(static_cast<uint8_t>(text.size() >> (8 * i)));
    block->insert(block->end(), text.begin(), text.end());
}

bool Refuse(std::string* error, const std::string& reason) {
    *error = "damaged removal list: " + reason;
    return false;
}

}  // namespace

std::vector<uint8_t> MakeRemovalBlock(const RemovalList& list) {
    std::vector<uint8_t> block(kRemovalMark.begin(), kRemovalMark.end());
    if (!list.base.empty()) AppendRecord(&block, kBaseRecord, list.base);
    for (const std::string& name : list.files) AppendRecord(&block, kFileRecord, name);
    for (const std::string& name : list.directories) AppendRecord(&block, kDirectoryRecord, name);
    return block;
}

bool ParseRemovalBlock(std::span<const uint8_t> block, RemovalList* list, std::string* error) {
    *list = RemovalList{};
    if (block.size() > kMaxRemovalBlock) return Refuse(error, "larger than any list may be");
    if (block.size() < kRemovalMark.size() ||
        !std::equal(kRemovalMark.begin(), kRemovalMark.end(), block.begin())) {
        return Refuse(error, "no removal list mark");
    }
    bool hasBase = false;
    for (size_t at = kRemovalMark.size(); at < block.size();) {
        if (block.size() - at < kRecordHead) return Refuse(error, "a record cut short");
        const uint8_t kind = block[at];
        size_t length = 0;
        for (size_t i = 4; i > 0; --i) length = (length << 8) | block[at + i];
        at += kRecordHead;
        if (length > block.size() - at) return Refuse(error, "a record runs past the end");
        std::string text(block.begin() + static_cast<ptrdiff_t>(at),
                         block.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
        // A zero byte would end the name early wherever it is used as a C string.
        if (text.find('\0') != std::string::npos) return Refuse(error, "a zero byte in a name");
        if (kind == kBaseRecord) {
            if (hasBase) return Refuse(error, "more than one base");
            hasBase = true;
            list->base = std::move(text);
            continue;
        }
        if (kind != kFileRecord && kind != kDirectoryRecord) {
            return Refuse(error, "a record of unknown kind");
        }
        if (text.empty()) return Refuse(error, "an empty name");
        if (text.size() > kMaxRemovalName) return Refuse(error, "a name too long");
        (kind == kFileRecord ? list->files : list->directories).push_back(std::move(text));
    }
    return true;
}

}  // namespace payload
