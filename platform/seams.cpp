// The fault seams: empty in the programs, set only by tests.
#include "platform/platform.h"

namespace platform::seams {

bool (*failAllocation)(size_t size) = nullptr;
bool (*failRead)(FileHandle file) = nullptr;
bool (*failWrite)(FileHandle file, uint32_t count) = nullptr;
bool (*failReplace)(const char* from, const char* to) = nullptr;
void (*afterChange)() = nullptr;
void (*beforeHoldingDirectory)(const char* path) = nullptr;

}  // namespace platform::seams
