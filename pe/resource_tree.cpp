// Reading and writing the resource tree. Directories list their named entries first, sorted by
// name, then their numbered entries in ascending order, as the loader's search expects.
#include "pe/resource_tree.h"

#include <algorithm>

namespace pe {
namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint64_t kDirectoryHeaderSize = 16;
constexpr uint64_t kEntrySize = 8;
constexpr uint64_t kDataEntrySize = 16;
constexpr size_t kMaxResources = 65536;
// Directory entries visited at most: directories shared between parents cannot make the walk
// take long.
constexpr uint64_t kMaxEntriesVisited = 1 << 20;

struct Walk {
    const Image& image;
    uint32_t rootRva;
    std::vector<Resource>* resources;
    std::string* error;
    uint64_t totalData = 0;
    uint64_t visited = 0;

    bool Fail(const char* reason) {
        *error = reason;
        return false;
    }

    bool ReadKey(uint32_t field, ResourceKey* key) {
        if ((field & kHighBit) == 0) {
            *key = Numbered(field);
            return true;
        }
        uint64_t at;
        const uint64_t rva = uint64_t{rootRva} + (field & ~kHighBit);
        if (!image.MapRva(rva, 2, &at)) return Fail("damaged resource tree (a name is outside)");
        uint32_t length = ReadU16(image.file, at);
        if (length == 0 || !image.MapRva(rva, 2 + 2 * uint64_t{length}, &at)) {
            return Fail("damaged resource tree (a name is outside)");
        }
        key->id = 0;
        key->text.resize(length);
        for (uint32_t i = 0; i < length; ++i) {
            key->text[i] = static_cast<char16_t>(ReadU16(image.file, at + 2 + 2 * i));
        }
        return true;
    }

    // Reads the directory at offset (from the root) of level 0 (types), 1 (names) or 2
    // (languages); path holds the keys of the levels above.
    bool Directory(uint32_t offset, int level, Resource* path) {
        uint64_t header;
        const uint64_t rva = uint64_t{rootRva} + offset;
        if (!image.MapRva(rva, kDirectoryHeaderSize, &header)) {
            return Fail("damaged resource tree (a directory is outside the image)");
        }
        uint64_t count =
            uint64_t{ReadU16(image.file, header + 12)} + ReadU16(image.file, header + 14);
        uint64_t entries = 0;
        if (count > 0 && !image.MapRva(rva + kDirectoryHeaderSize, count * kEntrySize, &entries)) {
            return Fail("damaged resource tree (a directory is outside the image)");
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (++visited > kMaxEntriesVisited) return Fail("damaged resource tree (too large)");
            uint32_t nameField = ReadU32(image.file, entries + i * kEntrySize);
            uint32_t target = ReadU32(image.file, entries + i * kEntrySize + 4);
            bool subdirectory = (target & kHighBit) != 0;
            if (subdirectory != (level < 2)) {
                return Fail("damaged resource tree (levels)");
            }
            if (level == 0) {
                if (!ReadKey(nameField, &path->type)) return false;
            } else if (level == 1) {
                if (!ReadKey(nameField, &path->name)) return false;
            } else {
                path->language = nameField & 0xFFFF;
            }
            if (subdirectory) {
                if (!Directory(target & ~kHighBit, level + 1, path)) return false;
                continue;
            }
            if (!Data(target, *path)) return false;
        }
        return true;
    }

    bool Data(uint32_t offset, const Resource& path) {
        uint64_t entry;
        if (!image.MapRva(uint64_t{rootRva} + offset, kDataEntrySize, &entry)) {
            return Fail("damaged resource tree (a data entry is outside the image)");
        }
        uint32_t dataRva = ReadU32(image.file, entry);
        uint32_t size = ReadU32(image.file, entry + 4);
        uint64_t at = 0;
        if (size != 0 && !image.MapRva(dataRva, size, &at)) {
            return Fail("truncated or damaged resource data");
        }
        totalData += size;
        // Data entries may share bytes; all of them together never exceed the file.
        if (resources->size() >= kMaxResources || totalData > image.file.size()) {
            return Fail("damaged resource tree (too many resources)");
        }
        Resource resource = path;
        resource.codePage = ReadU32(image.file, entry + 8);
        resource.data.assign(image.file.begin() + static_cast<ptrdiff_t>(at),
                             image.file.begin() + static_cast<ptrdiff_t>(at + size));
        resources->push_back(std::move(resource));
        return true;
    }
};

// A name's unit as the loader compares names: without regard to ASCII case.
char16_t FoldCase(char16_t unit) {
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// Named keys first, by name as the loader compares them (its binary search over the named
// entries ignores case; names that differ only in case keep a fixed order by their units);
// then numbered keys in ascending order.
bool KeyBefore(const ResourceKey& a, const ResourceKey& b) {
    if (a.named() != b.named()) return a.named();
    if (!a.named()) return a.id < b.id;
    const auto folded = [](const std::u16string& text) {
        std::u16string out = text;
        for (char16_t& unit : out) unit = FoldCase(unit);
        return out;
    };
    const std::u16string x = folded(a.text), y = folded(b.text);
    return x != y ? x < y : a.text < b.text;
}

struct NameNode {
    ResourceKey key;
    std::vector<size_t> languages;  // indices into the resource list, by language
};
struct TypeNode {
    ResourceKey key;
    std::vector<NameNode> names;
};

void Put16(std::vector<uint8_t>* out, uint64_t at, uint32_t value) {
    WriteU16(out, at, value);
}

}  // namespace

bool ParseTree(const Image& image, uint32_t rootRva, std::vector<Resource>* resources,
               std::string* error) {
    resources->clear();
    Walk walk{image, rootRva, resources, error};
    Resource path;
    return walk.Directory(0, 0, &path);
}

std::vector<uint8_t> SerializeTree(const std::vector<Resource>& resources, uint32_t sectionRva) {
    // The tree: types, their names, their languages, each level in the loader's order.
    std::vector<size_t> order(resources.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Resource& x = resources[a];
        const Resource& y = resources[b];
        if (!(x.type == y.type)) return KeyBefore(x.type, y.type);
        if (!(x.name == y.name)) return KeyBefore(x.name, y.name);
        return x.language < y.language;
    });
    std::vector<TypeNode> types;
    for (size_t index : order) {
        const Resource& resource = resources[index];
        if (types.empty() || !(types.back().key == resource.type))
            types.push_back({resource.type, {}});
        auto& names = types.back().names;
        if (names.empty() || !(names.back().key == resource.name))
            names.push_back({resource.name, {}});
        names.back().languages.push_back(index);
    }

    // Where each part goes: directories, then names, then data entries, then data.
    uint64_t size = kDirectoryHeaderSize + kEntrySize * types.size();
    std::vector<uint64_t> typeDirectory, nameDirectory;
    for (const TypeNode& type : types) {
        typeDirectory.push_back(size);
        size += kDirectoryHeaderSize + kEntrySize * type.names.size();
    }
    for (const TypeNode& type : types) {
        for (const NameNode& name : type.names) {
            nameDirectory.push_back(size);
            size += kDirectoryHeaderSize + kEntrySize * name.languages.size();
        }
    }
    std::vector<uint8_t> out(size);
    auto appendName = [&out](const ResourceKey& key) -> uint32_t {
        uint64_t at = out.size();
        out.resize(at + 2 + 2 * key.text.size());
        Put16(&out, at, static_cast<uint32_t>(key.text.size()));
        for (size_t i = 0; i < key.text.size(); ++i) Put16(&out, at + 2 + 2 * i, key.text[i]);
        return static_cast<uint32_t>(at) | kHighBit;
    };
    auto keyField = [&](const ResourceKey& key) { return key.named() ? appendName(key) : key.id; };
    auto writeHeader = [&out](uint64_t at, size_t named, size_t numbered) {
        Put16(&out, at + 12, static_cast<uint32_t>(named));
        Put16(&out, at + 14, static_cast<uint32_t>(numbered));
    };
    auto countNamed = [](const auto& nodes) {
        return static_cast<size_t>(
            std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.key.named(); }));
    };

    // Directory entries whose targets are known now; language entries are written with the
    // data entries below.
    writeHeader(0, countNamed(types), types.size() - countNamed(types));
    size_t nameIndex = 0;
    for (size_t t = 0; t < types.size(); ++t) {
        const uint64_t entry = kDirectoryHeaderSize + kEntrySize * t;
        WriteU32(&out, entry, keyField(types[t].key));
        WriteU32(&out, entry + 4, static_cast<uint32_t>(typeDirectory[t]) | kHighBit);
        const auto& names = types[t].names;
        writeHeader(typeDirectory[t], countNamed(names), names.size() - countNamed(names));
        for (size_t n = 0; n < names.size(); ++n, ++nameIndex) {
            const uint64_t nameEntry = typeDirectory[t] + kDirectoryHeaderSize + kEntrySize * n;
            WriteU32(&out, nameEntry, keyField(names[n].key));
            WriteU32(&out, nameEntry + 4,
                     static_cast<uint32_t>(nameDirectory[nameIndex]) | kHighBit);
            writeHeader(nameDirectory[nameIndex], 0, names[n].languages.size());
        }
    }

    out.resize(AlignUp(out.size(), 4));
    uint64_t dataEntries = out.size();
    out.resize(dataEntries + kDataEntrySize * resources.size());
    nameIndex = 0;
    size_t entryIndex = 0;
    // The data of a streamed resource comes last, after all the bytes answered.
    const Resource* streamed = nullptr;
    uint64_t streamedEntry = 0;
    auto placeData = [&](uint64_t dataEntry, const Resource& resource, uint64_t size) {
        out.resize(AlignUp(out.size(), 8));
        WriteU32(&out, dataEntry, sectionRva + static_cast<uint32_t>(out.size()));
        WriteU32(&out, dataEntry + 4, static_cast<uint32_t>(size));
        WriteU32(&out, dataEntry + 8, resource.codePage);
    };
    for (const TypeNode& type : types) {
        for (const NameNode& name : type.names) {
            for (size_t l = 0; l < name.languages.size(); ++l, ++entryIndex) {
                const Resource& resource = resources[name.languages[l]];
                const uint64_t languageEntry =
                    nameDirectory[nameIndex] + kDirectoryHeaderSize + kEntrySize * l;
                const uint64_t dataEntry = dataEntries + kDataEntrySize * entryIndex;
                WriteU32(&out, languageEntry, resource.language);
                WriteU32(&out, languageEntry + 4, static_cast<uint32_t>(dataEntry));
                if (resource.streamedSize != 0 && streamed == nullptr) {
                    streamed = &resource;
                    streamedEntry = dataEntry;
                    continue;
                }
                placeData(dataEntry, resource, resource.data.size());
                out.insert(out.end(), resource.data.begin(), resource.data.end());
            }
            ++nameIndex;
        }
    }
    if (streamed != nullptr) placeData(streamedEntry, *streamed, streamed->streamedSize);
    return out;
}

}  // namespace pe
