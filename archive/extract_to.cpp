// Extraction to a target of the caller's: the entries before the wanted one are passed over as
// Test passes them over, and the wanted one is decoded into the target. Nothing is named or
// created, so a stored name plays no part.
#include "archive/reader.h"
#include "codec/decode/engine.h"

int32_t ArchiveReader::ExtractTo(int32_t index, const OutputTarget& target) {
    if (status != StatusOk) return status;
    if (index < 0 || index >= entryCount || index < nextEntry || !entries) {
        const int32_t code = index == entryCount ? StatusNoMoreEntries : StatusBadIndex;
        OnStatus(code, nullptr);
        return code;
    }
    if (index > nextEntry) {
        const int32_t passed = Test(index - 1);
        if (passed != StatusOk) return passed;
    }
    const ArchiveEntry& entry = entries[index];
    const int32_t result = DecodeEntry(TheEngine(), &target, entry.size, ActivityWrite, entry.name);
    ++nextEntry;
    if (result != StatusOk) OnStatus(result, nullptr);
    return result;
}
