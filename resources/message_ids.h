// The ids of the program's messages, named after their lines in messages.def
// (MessageBanner is 4, MessageDisplayName is 5, and so on).
#pragma once

#include <cstdint>

enum MessageId : uint32_t {
#define ZK_MESSAGE(id, name, text) Message##name = id,
#include "resources/messages.def"
#undef ZK_MESSAGE
};
