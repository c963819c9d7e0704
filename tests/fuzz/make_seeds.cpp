// Writes the seed corpora of the fuzz targets from our own writer:
//   zk_fuzz_seeds OUTDIR  ->  OUTDIR/<target>/<seed files>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/encode/encoder.h"
#include "payload/payload_section.h"
#include "payload/payload_trailer.h"
#include "support/test_data.h"
#include "writer/writer.h"

namespace {

namespace fs = std::filesystem;

// The smallest 64-bit ELF file with a section table: the header, the section names, and the
// table (the null section and the names).
std::vector<uint8_t> MinimalElf() {
    std::vector<uint8_t> file(64, 0);
    const char names[] = "\0.shstrtab";
    file.insert(file.end(), names, names + sizeof names);
    const size_t table = file.size();
    file.resize(table + 2 * 64, 0);
    auto put = [&file](size_t at, uint64_t value, size_t size) {
        for (size_t i = 0; i < size; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    };
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::copy(std::begin(ident), std::end(ident), file.begin());
    put(40, table, 8);            // e_shoff
    put(52, 64, 2);               // e_ehsize
    put(54, 56, 2);               // e_phentsize
    put(58, 64, 2);               // e_shentsize
    put(60, 2, 2);                // e_shnum
    put(62, 1, 2);                // e_shstrndx
    put(table + 64, 1, 4);        // the names' name
    put(table + 64 + 4, 3, 4);    // SHT_STRTAB
    put(table + 64 + 24, 64, 8);  // offset
    put(table + 64 + 32, sizeof names, 8);
    return file;
}

// A program carrying archive in its payload section, as zkarc sfx makes them.
std::vector<uint8_t> WithPayloadSection(const std::vector<uint8_t>& archive) {
    std::vector<uint8_t> content = payload::MakeCarriedPayload(archive, {{5, "Acme Widget 2"}});
    payload::SectionLayout layout;
    std::string error;
    payload::LayOutPayloadSection(MinimalElf(), content.size(), &layout, &error);
    std::vector<uint8_t> file = layout.head;
    file.insert(file.end(), content.begin(), content.end());
    file.insert(file.end(), layout.tail.begin(), layout.tail.end());
    return file;
}

void Save(const fs::path& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(dir);
    if (FILE* f = std::fopen((dir / name).string().c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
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
        Archive({Entry("README.TXT", test_data::TextBytes(300, 1), "notes")}, 20),
        Archive({Entry("A.TXT", test_data::TextBytes(2000, 2)),
                 Entry("SUB\\B.DAT", test_data::TextBytes(5000, 3)), Entry("\\C.INI", {})},
                12),
        Archive({Entry("X", {0x42}), Entry("DIR\\Y", test_data::TextBytes(700, 4))}, 0),
        Archive({Entry("BIG.BIN", test_data::TextBytes(40000, 5))}, 9),
    };
    {
        auto longForm = Entry("LONG NAME.TXT", test_data::TextBytes(100, 6), "a comment");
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
        Save(out / "payload_locator", "section" + std::to_string(i),
             WithPayloadSection(archives[i]));
    }

    // Engine seeds: table size byte, entry count byte, 3-byte sizes, coded stream.
    int n = 0;
    for (int32_t tableSize : {0, 9, 12, 20, 21, 24}) {
        const auto a = test_data::TextBytes(3000, 10 + tableSize),
                   b = test_data::TextBytes(9000, 20 + tableSize);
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

    // Journal seeds: the flags byte, then the lines after the journal's header (or, with bit
    // 2, a whole journal file).
    {
        const std::string lines[] = {
            "d SUB\\NEW\nf 0 - ~zk0123456789abcdef0.new ~zk0123456789abcdef0.old ONE.DAT\n",
            "f 1 803:1234 ~zk0123456789abcdef1.new ~zk0123456789abcdef1.old SUB\\TWO.DAT\n"
            "f 0 - ~zk0123456789abcdef2.new ~zk0123456789abcdef2.old SUB\\NEW\\THREE.DAT\n",
        };
        n = 0;
        for (const uint8_t flags : {0x00, 0x19, 0xFA, 0x0F}) {
            std::vector<uint8_t> seed = {flags};
            const std::string& text = lines[n % 2];
            seed.insert(seed.end(), text.begin(), text.end());
            Save(out / "journal", "seed" + std::to_string(n++), seed);
        }
    }

    // Round-trip seeds: level byte, table size byte, split byte (its top bit: all or nothing),
    // the bytes to pack.
    n = 0;
    for (uint8_t level : {0, 5, 8}) {
        const uint8_t split = level == 5 ? 0xA7 : 0x27;
        std::vector<uint8_t> seed = {level, static_cast<uint8_t>(level % 10), split};
        const auto text = test_data::TextBytes(4000, 40 + level);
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
        const auto payload = test_data::TextBytes(5000 * volumes, 30 + volumes);
        seed.insert(seed.end(), payload.begin(), payload.end());
        Save(out / "input_stream", "seed" + std::to_string(n++), seed);
    }
    return 0;
}
