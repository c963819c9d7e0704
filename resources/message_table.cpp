// The POSIX build's message table, made from the same lines as the Win32 STRINGTABLE.
#include "resources/message_table.h"

#include <iterator>

namespace resources {
namespace {

struct Message {
    uint32_t id;
    const char* text;
};

constexpr Message kMessages[] = {
#define ZK_MESSAGE(id, name, text) {id, text},
#include "resources/messages.def"
#undef ZK_MESSAGE
};

}  // namespace

const char* MessageText(uint32_t id) {
    for (const Message& message : kMessages) {
        if (message.id == id) return message.text;
    }
    return nullptr;
}

size_t MessageCount() {
    return std::size(kMessages);
}

uint32_t MessageIdAt(size_t index) {
    return kMessages[index].id;
}

}  // namespace resources
