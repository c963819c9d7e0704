/*
 * Maps message keys to ids and back through kNames, a table built at compile time from
 * resources/messages.def. Every lookup scans the table in order, and a failed lookup lists the
 * valid ids as ranges.
 */
#include "tools/zkarc/sfx/message_names.h"

#include <iterator>

#include "resources/message_ids.h"

namespace {

struct NamedMessage {
    uint32_t id;
    const char* name;
};

// Each ZK_MESSAGE line becomes its id and its name as a string; its text is not used here.
constexpr NamedMessage kNames[] = {
#define ZK_MESSAGE(id, name, text) {id, #name},
#include "resources/messages.def"
#undef ZK_MESSAGE
};

bool SameIgnoringCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // Folds only ASCII lowercase, and both strings must end together, so "question" matches
        // Question but "Quest" does not.
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The ids of the table as ranges: "2 to 6, 8 to 19".
std::string IdRanges() {
    std::string ranges;
    // Merges runs of consecutive ids in table order: ids 2, 3, 4 and 7 give "2 to 4, 7".
    for (size_t i = 0; i < std::size(kNames); ++i) {
        size_t last = i;
        while (last + 1 < std::size(kNames) && kNames[last + 1].id == kNames[last].id + 1) ++last;
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(kNames[i].id);
        if (last > i) ranges += " to " + std::to_string(kNames[last].id);
        i = last;
    }
    return ranges;
}

}  // namespace

bool MessageIdOf(const std::string& key, uint32_t* id, std::string* error) {
    const bool number =
        !key.empty() && key.size() <= 9 && key.find_first_not_of("0123456789") == std::string::npos;
    for (const NamedMessage& message : kNames) {
        if (number ? std::stoul(key) == message.id : SameIgnoringCase(key, message.name)) {
            *id = message.id;
            return true;
        }
    }
    *error = "the update program has no message " + (number ? key : "named \"" + key + "\"") +
             " (its messages are " + IdRanges() + ", or their names, as Question)";
    return false;
}

std::string MessageNameOf(uint32_t id) {
    for (const NamedMessage& message : kNames) {
        if (message.id == id) return message.name;
    }
    return std::to_string(id);
}

std::string DescribeMessage(uint32_t id) {
    return std::to_string(id) + " (" + MessageNameOf(id) + ")";
}
