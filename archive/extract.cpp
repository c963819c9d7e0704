// Extraction: entries are decoded strictly in directory order, because the archive is solid.
// Entries before the wanted one are passed over (decoded, output dropped); the wanted one is
// written below the destination. Test uses the same stepping with every entry passed over.
#include <cstring>

#include "archive/reader.h"
#include "codec/decode/engine.h"
#include "output/output_file.h"
#include "output/output_path.h"
#include "output/safe_names.h"
#include "platform/platform.h"

namespace {

// The output path for a stored name, ready for the platform: the destination, a separator,
// and the part of the stored name that goes below it, converted from the OEM code page. Only
// that part is converted: the destination is in the system's code page already, and converting
// it again would garble any character outside ASCII. Both the stored form and the converted
// form must fit into the path buffer. false when the name is refused or the path does not fit.
bool BuildOutputPath(const char* destination, const char* name, bool nameHasNul,
                     int32_t useStoredPath, char* out, int32_t* belowDestination) {
    if (!destination || nameHasNul) return false;
    const char* part = AppendedNamePart(destination, name, useStoredPath);
    if (!IsSafeStoredName(part, std::strlen(part), kWin32NameRules)) return false;
    char joined[kOutputPathCapacity];
    if (JoinOutputPath(destination, part, joined, sizeof joined) < 0) return false;
    char converted[kOutputPathCapacity];
    if (!platform::OemToSystem(part, converted, sizeof converted)) return false;
    *belowDestination = JoinOutputPath(destination, converted, out, kOutputPathCapacity);
    return *belowDestination >= 0;
}

}  // namespace

int32_t ArchiveReader::Extract(int32_t index, const char* destination, int32_t useStoredPath) {
    return Run(index, true, destination, useStoredPath);
}

int32_t ArchiveReader::Test(int32_t index) {
    return Run(index, false, nullptr, 0);
}

int32_t ArchiveReader::DecodeInto(int32_t index, const OutputTarget& target) {
    if (index < 0) {
        OnStatus(StatusBadIndex, nullptr);
        return StatusBadIndex;
    }
    given_ = &target;
    const int32_t result = Run(index, true, nullptr, 0);
    given_ = nullptr;
    return result;
}

bool ArchiveReader::OutputPathOf(int32_t index, const char* destination, int32_t useStoredPath,
                                 char* out, int32_t* belowDestination) const {
    if (index < 0 || index >= entryCount || !entries) return false;
    const char* name = entries[index].name;
    const bool nameHasNul = std::strlen(name) != nameLengths_[index];
    return BuildOutputPath(destination, name, nameHasNul, useStoredPath, out, belowDestination);
}

int32_t ArchiveReader::Run(int32_t index, bool write, const char* destination,
                           int32_t useStoredPath) {
    if (status != StatusOk) return status;
    if (index >= entryCount) {
        const int32_t code = index == entryCount ? StatusNoMoreEntries : StatusBadIndex;
        OnStatus(code, nullptr);
        return code;
    }
    if (index == -1) {
        for (int32_t i = nextEntry; i < entryCount; ++i) {
            const int32_t result = Run(i, write, destination, useStoredPath);
            if (result != StatusOk) {
                OnStatus(result, nullptr);
                return result;
            }
        }
        return StatusOk;
    }
    if (index < nextEntry || !entries) {  // going back, or the reader has been closed
        OnStatus(StatusBadIndex, nullptr);
        return StatusBadIndex;
    }
    int32_t result = StatusOk;
    do {
        const int32_t n = nextEntry;
        result = ExtractEntry(write && n == index, n, destination, useStoredPath);
        ++nextEntry;
    } while (nextEntry <= index && result == StatusOk);
    if (result != StatusOk) OnStatus(result, nullptr);
    return result;
}

int32_t ArchiveReader::ExtractEntry(bool write, int32_t index, const char* destination,
                                    int32_t useStoredPath) {
    Engine& e = TheEngine();
    const ArchiveEntry& entry = entries[index];
    if (!write) return DecodeEntry(e, nullptr, entry.size, ActivitySkip, entry.name);
    if (given_) return DecodeEntry(e, given_, entry.size, ActivityWrite, entry.name);

    // Everything that can refuse the entry happens before anything is decoded: the stream
    // then stands at the start of the entry's data.
    const bool nameHasNul = std::strlen(entry.name) != nameLengths_[index];
    char path[kOutputPathCapacity];
    int32_t belowDestination = 0;
    OutputFile file;
    if (!BuildOutputPath(destination, entry.name, nameHasNul, useStoredPath, path,
                         &belowDestination) ||
        !file.Open(path, static_cast<size_t>(belowDestination))) {
        TellStatus(StatusCannotCreateFile);
        return StatusCannotCreateFile;
    }

    const OutputTarget target = file.Target();
    const int32_t result = DecodeEntry(e, &target, entry.size, ActivityWrite, entry.name);
    if (result != StatusOk) {
        file.Discard();
        return result;
    }
    if (!file.Commit(entry.dosDate, entry.dosTime)) {
        TellStatus(StatusCannotCreateFile);
        return StatusCannotCreateFile;
    }
    return StatusOk;
}
