// Writes the seed corpora of the fuzz targets from our own writer:
//   zk_fuzz_seeds OUTDIR  ->  OUTDIR/<target>/<seed files>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/encode/encoder.h"
#include "payload/payload_trailer.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

void Save(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    if (FILE* f = std::fopen((dir / name).string().c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

std::vector<uint8_t> Text(size_t n, uint32_t seed) {
    static const char* kWords[] = {"update ", "the ", "file ", "Tamberly ", "\r\n", "data "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const std::string w = kWords[rng() % 6];
        v.insert(v.end(), w.begin(), w.end());
    }
    v.resize(n);
    return v;
}

ArchiveWriterEntry Entry(std::string name, std::vector<uint8_t> data, std::string comment = "") {
    ArchiveWriterEntry e;
    e.name = std::move(name);
    e.comment = std::move(comment);
    e.data = std::move(data);
    e.dosDate = DosDate(1995, 10, 11);
    e.dosTime = DosTime(9, 50, 0);
    return e;
}

std::vector<uint8_t> Archive(const std::vector<ArchiveWriterEntry>& entries, int32_t tableSize) {
    ArchiveOptions options;
    options.tableSize = tableSize;
    std::vector<uint8_t> out;
    std::string error;
    BuildArchive(entries, options, &out, &error);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zk_fuzz_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out = argv[1];

    std::vector<std::vector<uint8_t>> archives = {
        Archive({}, 20),
        Archive({Entry("README.TXT", Text(300, 1), "notes")}, 20),
        Archive({Entry("A.TXT", Text(2000, 2)), Entry("SUB\\B.DAT", Text(5000, 3)),
                 Entry("\\C.INI", {})},
                12),
        Archive({Entry("X", {0x42}), Entry("DIR\\Y", Text(700, 4))}, 0),
        Archive({Entry("BIG.BIN", Text(40000, 5))}, 9),
    };
    {
        auto longForm = Entry("LONG NAME.TXT", Text(100, 6), "a comment");
        longForm.longLengthForm = true;
        archives.push_back(Archive({longForm}, 16));
    }
    for (size_t i = 0; i < archives.size(); ++i) {
        Save(out / "archive", "seed" + std::to_string(i), archives[i]);
        Save(out / "payload_locator", "seed" + std::to_string(i), [&] {
            std::vector<uint8_t> file = {'M', 'Z', 0, 0};
            file.insert(file.end(), archives[i].begin(), archives[i].end());
            const auto trailer = payload::MakePayloadTrailer(archives[i].size());
            file.insert(file.end(), trailer.begin(), trailer.end());
            return file;
        }());
    }

    // Engine seeds: table size byte, entry count byte, 3-byte sizes, coded stream.
    int n = 0;
    for (int32_t tableSize : {0, 9, 12, 20, 21, 24}) {
        const auto a = Text(3000, 10 + tableSize), b = Text(9000, 20 + tableSize);
        std::vector<std::span<const uint8_t>> spans = {a, b};
        const auto stream = EncodeStream(spans, {tableSize, 6});
        std::vector<uint8_t> seed = {static_cast<uint8_t>(tableSize), 1};
        for (size_t s : {a.size(), b.size()}) {
            seed.push_back(static_cast<uint8_t>(s));
            seed.push_back(static_cast<uint8_t>(s >> 8));
            seed.push_back(static_cast<uint8_t>(s >> 16));
        }
        seed.insert(seed.end(), stream.begin(), stream.end());
        // The differential target reads the same layout, with table sizes up to 16.
        if (tableSize <= 16) Save(out / "differential", "seed" + std::to_string(n), seed);
        Save(out / "engine", "seed" + std::to_string(n++), seed);
    }

    // Round-trip seeds: level byte, table size byte, split byte (its top bit: all or nothing),
    // the bytes to pack.
    n = 0;
    for (uint8_t level : {0, 5, 8}) {
        const uint8_t split = level == 5 ? 0xA7 : 0x27;
        std::vector<uint8_t> seed = {level, static_cast<uint8_t>(level % 10), split};
        const auto text = Text(4000, 40 + level);
        seed.insert(seed.end(), text.begin(), text.end());
        Save(out / "round_trip", "seed" + std::to_string(n++), seed);
    }

    // Input stream seeds: volume count, shares, flags, payload.
    n = 0;
    for (int volumes : {1, 2, 3, 5}) {
        std::vector<uint8_t> seed = {static_cast<uint8_t>(volumes - 1)};
        for (int v = 1; v < volumes; ++v)
            seed.push_back(static_cast<uint8_t>(256 / (volumes - v + 1)));
        seed.push_back(0);
        const auto payload = Text(5000 * volumes, 30 + volumes);
        seed.insert(seed.end(), payload.begin(), payload.end());
        Save(out / "input_stream", "seed" + std::to_string(n++), seed);
    }
    return 0;
}
