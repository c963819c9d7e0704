// The check of the installed product: its program file's version information must name the
// expected product and version exactly.
#include "frontend/target_check.h"

#include <cstring>

#include "frontend/platform/product.h"
#include "frontend/print.h"
#include "frontend/texts.h"
#include "resources/message_ids.h"

namespace {

// The value at query path message queryId must equal message expectedId, terminator included.
bool ValueMatches(program::VersionInfo& info, uint32_t queryId, uint32_t expectedId) {
    char query[kTextCapacity];
    char expected[kTextCapacity];
    const char* value = info.Query(LoadMessage(query, queryId));
    return value != nullptr && std::strcmp(value, LoadMessage(expected, expectedId)) == 0;
}

bool ProductMatches(const platform::HeldDirectory& directory) {
    char fileName[kTextCapacity];
    program::VersionInfo info;
    return info.Load(directory, LoadMessage(fileName, MessageProductFile)) &&
           ValueMatches(info, MessageNameQuery, MessageExpectedName) &&
           ValueMatches(info, MessageVersionQuery, MessageExpectedVersion);
    // The version information is released here, before anything is printed.
}

}  // namespace

bool ConfirmInstalledProduct(const platform::HeldDirectory* directory, const char* displayName) {
    if (directory && ProductMatches(*directory)) return true;
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageCannotConfirm), displayName);
    return false;
}
