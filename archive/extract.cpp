// Extraction: entries are decoded strictly in directory order, because the archive is solid.
// Entries before the wanted one are passed over (decoded, output dropped); the wanted one goes
// to the caller's target or into a file below the destination. Test uses the same stepping
// with every entry passed over.
#include <cstring>

#include "archive/reader.h"
#include "codec/decode/engine.h"
#include "output/output_path.h"
#include "output/output_tree.h"
#include "output/staged_file.h"

int32_t ArchiveReader::Extract(int32_t index, const char* destination, int32_t useStoredPath) {
    // One tree for every entry of the call: the destination is opened once.
    OutputTree tree(destination);
    Sink sink;
    sink.tree = &tree;
    sink.useStoredPath = useStoredPath;
    return Run(index, sink);
}

int32_t ArchiveReader::Test(int32_t index) {
    return Run(index, Sink{});
}

int32_t ArchiveReader::ExtractTo(int32_t index, const OutputTarget& target) {
    if (status == StatusOk && index < 0) {
        OnStatus(StatusBadIndex, nullptr);
        return StatusBadIndex;
    }
    Sink sink;
    sink.target = &target;
    return Run(index, sink);
}

std::string_view ArchiveReader::StoredName(int32_t index) const {
    if (index < 0 || index >= entryCount || !entries || !entries[index].name) return {};
    return std::string_view(entries[index].name, nameLengths_[index]);
}

int32_t ArchiveReader::Run(int32_t index, const Sink& sink) {
    if (status != StatusOk) return status;
    if (index >= entryCount) {
        const int32_t code = index == entryCount ? StatusNoMoreEntries : StatusBadIndex;
        OnStatus(code, nullptr);
        return code;
    }
    if (index == -1) {
        for (int32_t i = nextEntry; i < entryCount; ++i) {
            const int32_t result = Run(i, sink);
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
        result = n == index ? ExtractEntry(n, sink) : ExtractEntry(n, Sink{});
        ++nextEntry;
    } while (nextEntry <= index && result == StatusOk);
    if (result != StatusOk) OnStatus(result, nullptr);
    return result;
}

int32_t ArchiveReader::ExtractEntry(int32_t index, const Sink& sink) {
    const ArchiveEntry& entry = entries[index];
    if (sink.tree) return ExtractFile(index, sink);
    if (sink.target) {
        return DecodeEntry(TheEngine(), sink.target, entry.size, ActivityWrite, entry.name);
    }
    return DecodeEntry(TheEngine(), nullptr, entry.size, ActivitySkip, entry.name);
}

int32_t ArchiveReader::ExtractFile(int32_t index, const Sink& sink) {
    const ArchiveEntry& entry = entries[index];
    // Everything that can refuse the entry happens before anything is decoded: the stream
    // then stands at the start of the entry's data.
    OutputPath path;
    StagedFile file(*sink.tree, path);
    if (!MakeOutputPath(sink.tree->destination(), StoredName(index), sink.useStoredPath, &path) ||
        !file.CreateUnderNewName()) {
        TellStatus(StatusCannotCreateFile);
        return StatusCannotCreateFile;
    }
    const OutputTarget target = file.Target();
    const int32_t result = DecodeEntry(TheEngine(), &target, entry.size, ActivityWrite, entry.name);
    if (result != StatusOk) return result;  // the file is discarded with its object
    if (!file.Finish(entry.dosDate, entry.dosTime, true) || !file.PutInPlace()) {
        TellStatus(StatusCannotCreateFile);
        return StatusCannotCreateFile;
    }
    return StatusOk;
}
