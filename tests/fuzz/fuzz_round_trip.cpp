// Writer and extraction together: arbitrary bytes, split into up to four entries in a few
// directories, are packed by the archive writer at the level and with the window that the input
// chooses, then extracted as the programs extract, through the transaction into files in a
// private directory, and the files compared with the entries. Any difference, any failure to
// extract what the writer wrote, and any file left beside them stops the fuzzer.
//
// Byte 0: the level (1 to 9); byte 1: the table size (its low bits: 0 = the smallest that
// holds the input, else 8 to 16); byte 2: how the rest is split into entries, and (its top
// bit) whether the run commits all or nothing or entry by entry.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "archive/reader.h"
#include "fuzz_scratch.h"
#include "install/transaction.h"
#include "writer/writer.h"

namespace {

// Small archives keep each input to a few milliseconds of packing and extraction.
constexpr size_t kMaxInput = 1 << 14;

// Stored names: files at the top and in nested directories, two of them sharing one.
constexpr const char* kNames[] = {"A.BIN", "D\\B.BIN", "D\\S\\C.BIN", "E\\D.BIN"};

void Check(bool condition) {
    if (!condition) std::abort();
}

// A stored name as a path below the destination, with '/'.
std::string Relative(const std::string& stored) {
    std::string path = stored;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

std::vector<uint8_t> ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Check(in.good());
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every file below out, relative to it, with '/'.
std::set<std::string> FilesBelow(const std::filesystem::path& out) {
    std::set<std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(out)) {
        if (!item.is_directory())
            files.insert(item.path().lexically_relative(out).generic_string());
    }
    return files;
}

// Opens the archive and extracts every entry below out as zkarc extract does; false on any
// failure.
bool ExtractAll(const std::string& archive, const std::string& out, CommitMode mode) {
    ArchiveReader reader;
    reader.singleVolume = true;
    if (reader.Open(archive.c_str()) != StatusOk || reader.status != StatusOk) {
        reader.Close();
        return false;
    }
    bool ok = true;
    {
        ExtractionTransaction run(reader, out.c_str(), mode);
        ok = run.Begin() == StatusOk;
        for (int32_t i = 0; ok && i < reader.entryCount; ++i) ok = run.Stage(i) == StatusOk;
        int32_t failed = 0;
        ok = ok && run.Commit(&failed) == StatusOk;
        if (!ok) run.Abandon();
    }
    reader.Close();
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > kMaxInput) return 0;
    ArchiveOptions options;
    options.level = 1 + data[0] % 9;
    const int32_t tableChoice = data[1] % 10;
    options.tableSize = tableChoice == 0 ? -1 : 7 + tableChoice;
    const uint8_t split = data[2];
    const CommitMode mode = split & 0x80 ? CommitMode::AllOrNothing : CommitMode::EachEntry;
    const uint8_t* rest = data + 3;
    const size_t restSize = size - 3;

    // Up to four entries, cut at points the split byte chooses (empty entries included).
    std::vector<ArchiveWriterEntry> entries;
    const int entryCount = 1 + split % 4;
    size_t at = 0;
    for (int i = 0; i < entryCount; ++i) {
        const size_t left = restSize - at;
        const size_t length =
            i == entryCount - 1 ? left : left * static_cast<size_t>((split >> 2) % 8) / 8;
        ArchiveWriterEntry entry;
        entry.name = kNames[i];
        entry.data.assign(rest + at, rest + at + length);
        entries.push_back(std::move(entry));
        at += length;
    }
    std::vector<uint8_t> archive;
    std::string error;
    Check(BuildArchive(entries, options, &archive, &error));

    const std::filesystem::path& dir = fuzz::ScratchDirectory();
    const std::filesystem::path archivePath = dir / "RT.Q";
    const std::filesystem::path out = dir / "rt";
    fuzz::WriteFile(archivePath, archive.data(), archive.size());
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    Check(std::filesystem::create_directory(out, ec));
    std::filesystem::permissions(out, std::filesystem::perms::owner_all, ec);

    Check(ExtractAll(fuzz::SystemPath(archivePath), fuzz::SystemPath(out), mode));
    // Exactly the entries' files, with their bytes: no staged file, backup or journal left.
    std::set<std::string> expected;
    for (const ArchiveWriterEntry& entry : entries) {
        expected.insert(Relative(entry.name));
        Check(ReadWhole(out / Relative(entry.name)) == entry.data);
    }
    Check(FilesBelow(out) == expected);
    std::filesystem::remove_all(out, ec);
    return 0;
}
