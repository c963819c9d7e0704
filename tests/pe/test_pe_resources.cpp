// The PE resource library on real program files made by the mingw-w64 tools (the stand-in
// product): the tree read back after writing, by this library and by the update program's own
// version reader; the header fields the loader checks; a dropped signature; damaged images.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "pe/pe_resources.h"
#include "pe/pe_version.h"
#include "pe/string_table.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::HostPath;

TEST(ImageChecksum, SumsWordsWithCarriesLeavesTheFieldOutAndAddsTheLength) {
    // 0x0201 + 0x0003, the field at 4..7 left out, plus 10 bytes.
    const Bytes file = {0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(pe::ImageChecksum(file, 4), 0x0204u + 10);
    // Carries fold back in: 0xFFFF + 0x0002 = 0x10001 -> 0x0002.
    const Bytes carry = {0xFF, 0xFF, 0x02, 0x00};
    EXPECT_EQ(pe::ImageChecksum(carry, 100), 0x0002u + 4);
}

#ifdef ZK_PRODUCT_DIR
Bytes Product() {
    std::ifstream in(HostPath(std::string(ZK_PRODUCT_DIR) + "/right/TAMBERLY.EXE"),
                     std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The product with an archive resource and a string table added, written once.
class WrittenImage : public testing::Test {
  protected:
    void SetUp() override {
        original = Product();
        ASSERT_GT(original.size(), 1000u);
        std::string error;
        ASSERT_TRUE(pe::ReadResources(original, &resources, &error)) << error;
        pe::Resource payload;
        payload.type = pe::Named("PAQFILE");
        payload.name = pe::Named("IDR_QFILE");
        for (int i = 0; i < 70001; ++i) payload.data.push_back(static_cast<uint8_t>(i * 7));
        resources.push_back(payload);
        pe::SetString(&resources, 17, u"ACME.EXE", 0);
        pe::SetString(&resources, 5, u"Acme Widget 2", 0);
        ASSERT_TRUE(pe::WriteResources(original, resources, &written, &report, &error)) << error;
    }

    Bytes original, written;
    std::vector<pe::Resource> resources;
    pe::WriteReport report;
};

TEST_F(WrittenImage, ReadsBackEveryResource) {
    std::vector<pe::Resource> back;
    std::string error;
    ASSERT_TRUE(pe::ReadResources(written, &back, &error)) << error;
    ASSERT_EQ(back.size(), resources.size());
    for (const pe::Resource& resource : resources) {
        const pe::Resource* found = pe::FindResource(back, resource.type, resource.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->data, resource.data);
        EXPECT_EQ(found->language, resource.language);
    }
    const auto strings = pe::ReadStrings(back);
    EXPECT_EQ(strings.at(17), u"ACME.EXE");
    EXPECT_EQ(strings.at(5), u"Acme Widget 2");
    EXPECT_FALSE(report.droppedSignature);
}

TEST_F(WrittenImage, KeepsTheVersionInformationForTheProgramsOwnReader) {
    std::span<const uint8_t> version;
    ASSERT_TRUE(pe::FindVersionResource(written, &version));
    std::string name;
    ASSERT_TRUE(pe::QueryVersionText(version, "\\StringFileInfo\\040904E4\\ProductName", &name));
    EXPECT_EQ(name, "Tamberly");
}

TEST_F(WrittenImage, SetsTheHeaderFieldsTheLoaderChecks) {
    pe::Image image;
    std::string error;
    ASSERT_TRUE(pe::ParseImage(written, &image, &error)) << error;
    uint32_t rva, size;
    image.Directory(pe::kResourceDirectory, &rva, &size);
    const int index = image.SectionAt(rva);
    ASSERT_GE(index, 0);
    const pe::Section& section = image.sections[index];
    EXPECT_EQ(std::string(section.name.begin(), section.name.begin() + 5), ".rsrc");
    EXPECT_EQ(section.virtualAddress, rva);
    EXPECT_EQ(section.virtualSize, size);
    EXPECT_EQ(section.virtualAddress % image.sectionAlignment, 0u);
    EXPECT_EQ(static_cast<size_t>(index) + 1, image.sections.size()) << "the last section";
    uint64_t end = 0;
    for (const pe::Section& s : image.sections) {
        EXPECT_EQ(s.rawPointer % image.fileAlignment, 0u);
        EXPECT_EQ(s.rawSize % image.fileAlignment, 0u);
        end = std::max<uint64_t>(
            end, pe::AlignUp(s.virtualAddress + s.MemorySize(), image.sectionAlignment));
    }
    EXPECT_EQ(pe::ReadU32(written, image.sizeOfImageOffset), end);
    EXPECT_EQ(pe::ReadU32(written, image.checksumOffset),
              pe::ImageChecksum(written, image.checksumOffset));
    // Every section's bytes other than the resources' are where the new header says.
    pe::Image before;
    ASSERT_TRUE(pe::ParseImage(original, &before, &error));
    for (size_t i = 0; i < before.sections.size(); ++i) {
        const pe::Section& old = before.sections[i];
        const pe::Section& now = image.sections[i];
        EXPECT_EQ(old.virtualAddress, now.virtualAddress);
        if (now.rawSize == 0 || static_cast<int>(i) == index) continue;
        EXPECT_TRUE(std::equal(original.begin() + old.rawPointer,
                               original.begin() + old.rawPointer + old.rawSize,
                               written.begin() + now.rawPointer));
    }
}

TEST_F(WrittenImage, WrittenAgainKeepsItsSize) {
    std::vector<pe::Resource> back;
    std::string error;
    ASSERT_TRUE(pe::ReadResources(written, &back, &error));
    Bytes again;
    ASSERT_TRUE(pe::WriteResources(written, back, &again, &report, &error)) << error;
    EXPECT_EQ(again, written);
}

TEST_F(WrittenImage, DropsACertificateTable) {
    pe::Image image;
    std::string error;
    ASSERT_TRUE(pe::ParseImage(written, &image, &error));
    Bytes signedImage = written;
    const uint32_t at = static_cast<uint32_t>(signedImage.size());
    signedImage.insert(signedImage.end(), 64, 0xC5);
    pe::WriteU32(&signedImage, image.directoriesOffset + 8 * pe::kCertificateDirectory, at);
    pe::WriteU32(&signedImage, image.directoriesOffset + 8 * pe::kCertificateDirectory + 4, 64);
    std::vector<pe::Resource> back;
    ASSERT_TRUE(pe::ReadResources(signedImage, &back, &error));
    Bytes out;
    ASSERT_TRUE(pe::WriteResources(signedImage, back, &out, &report, &error)) << error;
    EXPECT_TRUE(report.droppedSignature);
    EXPECT_EQ(out, written);  // without the certificate, and its directory entry cleared
}

// Finds a resource in a written image the way the loader does: in each directory of the tree,
// a binary search for a name among the named entries, which come first, comparing without
// regard to case; for a number among the numbered entries after them. Answers the data entry's
// size, or -1 when the search misses.
class LoaderLookup {
  public:
    explicit LoaderLookup(const Bytes& file) {
        std::string error;
        EXPECT_TRUE(pe::ParseImage(file, &image_, &error)) << error;
        uint32_t size = 0;
        image_.Directory(pe::kResourceDirectory, &root_, &size);
    }

    int64_t Find(const pe::ResourceKey& type, const pe::ResourceKey& name, uint32_t language) {
        uint32_t directory = 0;
        if (!Step(&directory, type) || !Step(&directory, name) ||
            !Step(&directory, pe::Numbered(language))) {
            return -1;
        }
        uint64_t entry;
        if ((directory & kHighBit) != 0 ||
            !image_.MapRva(uint64_t{root_} + directory, 16, &entry)) {
            return -1;
        }
        return pe::ReadU32(image_.file, entry + 4);
    }

  private:
    static constexpr uint32_t kHighBit = 0x80000000u;

    static char16_t Fold(char16_t c) {
        return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }

    // Compares key with the entry's name field: <0, 0, >0 as the key sorts before, with or
    // after it.
    int Compare(const pe::ResourceKey& key, uint32_t field) const {
        if (!key.named()) return key.id < field ? -1 : key.id > field ? 1 : 0;
        uint64_t at;
        if (!image_.MapRva(uint64_t{root_} + (field & ~kHighBit), 2, &at)) return 0;
        const uint32_t length = pe::ReadU16(image_.file, at);
        for (uint32_t i = 0; i < length && i < key.text.size(); ++i) {
            const char16_t a = Fold(key.text[i]);
            const char16_t b =
                Fold(static_cast<char16_t>(pe::ReadU16(image_.file, at + 2 + 2 * i)));
            if (a != b) return a < b ? -1 : 1;
        }
        return key.text.size() < length ? -1 : key.text.size() > length ? 1 : 0;
    }

    // Moves *directory (an offset from the root, with the high bit of a subdirectory) to the
    // target of the entry for key. false when the search does not find it.
    bool Step(uint32_t* directory, const pe::ResourceKey& key) {
        uint64_t header;
        if ((*directory & kHighBit) == 0 && *directory != 0) return false;
        const uint64_t rva = uint64_t{root_} + (*directory & ~kHighBit);
        if (!image_.MapRva(rva, 16, &header)) return false;
        const int64_t named = pe::ReadU16(image_.file, header + 12);
        const int64_t numbered = pe::ReadU16(image_.file, header + 14);
        int64_t low = key.named() ? 0 : named;
        int64_t high = key.named() ? named - 1 : named + numbered - 1;
        while (low <= high) {
            const int64_t middle = (low + high) / 2;
            uint64_t entry;
            if (!image_.MapRva(rva + 16 + 8 * static_cast<uint64_t>(middle), 8, &entry))
                return false;
            const uint32_t field = pe::ReadU32(image_.file, entry);
            if (((field & kHighBit) != 0) != key.named()) return false;
            const int order = Compare(key, field);
            if (order == 0) {
                *directory = pe::ReadU32(image_.file, entry + 4);
                return true;
            }
            if (order < 0) {
                high = middle - 1;
            } else {
                low = middle + 1;
            }
        }
        return false;
    }

    pe::Image image_;
    uint32_t root_ = 0;
};

// Named and numbered types, names and languages mixed in every directory, given in an order
// that is none of the tree's: every one must be found where the loader looks.
TEST(ResourceTree, EveryEntryIsWhereTheLoadersSearchLooks) {
    const Bytes product = Product();
    ASSERT_GT(product.size(), 1000u);
    std::vector<pe::Resource> resources;
    std::string error;
    const pe::ResourceKey types[] = {pe::Numbered(24),   pe::Named("PAQFILE"),   pe::Numbered(3),
                                     pe::Named("ZDATA"), pe::Named("Idr_Mixed"), pe::Numbered(10)};
    const pe::ResourceKey names[] = {pe::Numbered(300),    pe::Named("IDR_QFILE"), pe::Numbered(1),
                                     pe::Named("A_FIRST"), pe::Named("b"),         pe::Numbered(7)};
    const uint32_t languages[] = {0x409, 0, 0x407};
    uint8_t fill = 1;
    for (const auto& type : types) {
        for (const auto& name : names) {
            for (uint32_t language : languages) {
                pe::Resource resource;
                resource.type = type;
                resource.name = name;
                resource.language = language;
                resource.data.assign(fill++, 0xA5);
                resources.push_back(resource);
            }
        }
    }
    Bytes written;
    pe::WriteReport report;
    ASSERT_TRUE(pe::WriteResources(product, resources, &written, &report, &error)) << error;
    LoaderLookup loader(written);
    for (const pe::Resource& resource : resources) {
        EXPECT_EQ(loader.Find(resource.type, resource.name, resource.language),
                  static_cast<int64_t>(resource.data.size()))
            << std::string(resource.type.text.begin(), resource.type.text.end()) << resource.type.id
            << "/" << std::string(resource.name.text.begin(), resource.name.text.end())
            << resource.name.id << "/" << resource.language;
    }
}

// An archive too large to hold in memory: laid out around, written by the caller in pieces,
// with the checksum fed the same pieces; the loader's search and the reader find it whole.
TEST(StreamedResource, LiesWhereTheLayoutLeftRoomAndTheChecksumCoversIt) {
    const Bytes product = Product();
    ASSERT_GT(product.size(), 1000u);
    std::vector<pe::Resource> resources;
    std::string error;
    ASSERT_TRUE(pe::ReadResources(product, &resources, &error)) << error;
    Bytes archive;
    for (int i = 0; i < 70001; ++i) archive.push_back(static_cast<uint8_t>(i * 13 + (i >> 9)));
    pe::Resource payload;
    payload.type = pe::Named("PAQFILE");
    payload.name = pe::Named("IDR_QFILE");
    payload.streamedSize = archive.size();
    resources.push_back(payload);
    pe::SetString(&resources, 5, u"Acme Widget 2", 0);

    pe::ImageLayout layout;
    pe::WriteReport report;
    ASSERT_TRUE(pe::LayOutResources(product, resources, &layout, &report, &error)) << error;
    ASSERT_EQ(layout.streamedSize, archive.size());
    pe::HeaderChecksum checksum(layout.checksumOffset);
    checksum.Add(layout.head);
    for (size_t at = 0; at < archive.size(); at += 30000) {
        checksum.Add(std::span<const uint8_t>(archive).subspan(
            at, std::min<size_t>(30000, archive.size() - at)));
    }
    checksum.Add(layout.tail);
    Bytes file = layout.head;
    file.insert(file.end(), archive.begin(), archive.end());
    file.insert(file.end(), layout.tail.begin(), layout.tail.end());
    pe::WriteU32(&file, layout.checksumOffset, checksum.Value());

    std::vector<pe::Resource> back;
    ASSERT_TRUE(pe::ReadResources(file, &back, &error)) << error;
    const pe::Resource* found = pe::FindResource(back, payload.type, payload.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->data, archive);
    EXPECT_EQ(pe::ReadStrings(back).at(5), u"Acme Widget 2");
    EXPECT_EQ(pe::ReadU32(file, layout.checksumOffset),
              pe::ImageChecksum(file, layout.checksumOffset));
    EXPECT_EQ(LoaderLookup(file).Find(payload.type, payload.name, 0),
              static_cast<int64_t>(archive.size()));
    // WriteResources takes no resource whose data it does not hold.
    Bytes out;
    EXPECT_FALSE(pe::WriteResources(product, resources, &out, &report, &error));
}

TEST(DamagedImage, IsRefusedWithAReason) {
    const Bytes product = Product();
    ASSERT_GT(product.size(), 1000u);
    pe::Image image;
    std::string error;
    ASSERT_TRUE(pe::ParseImage(product, &image, &error));
    uint32_t rva, size;
    image.Directory(pe::kResourceDirectory, &rva, &size);
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes truncated(product.begin(), product.begin() + image.sections.back().rawPointer + 8);
    Bytes noSignature = product;
    noSignature[pe::ReadU32(product, 0x3C)] = 'X';
    Bytes badTree = product;
    uint64_t root;
    ASSERT_TRUE(image.MapRva(rva, 16, &root));
    // The first type entry's subdirectory far outside the section.
    pe::WriteU32(&badTree, root + 16 + 4, 0x80000000u | 0x7FFFFFF0u);
    Bytes noResources = product;
    pe::WriteU32(&noResources, image.directoriesOffset + 8 * pe::kResourceDirectory, 0);
    const Case cases[] = {
        {"empty", {}},
        {"not MZ", Bytes(product.begin() + 1, product.end())},
        {"no PE signature", noSignature},
        {"headers only", Bytes(product.begin(), product.begin() + 0x100)},
        {"truncated section", truncated},
        {"tree outside", badTree},
        {"no resources", noResources},
    };
    for (const Case& c : cases) {
        std::vector<pe::Resource> resources;
        error.clear();
        EXPECT_FALSE(pe::ReadResources(c.file, &resources, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        Bytes out;
        pe::WriteReport report;
        EXPECT_FALSE(pe::WriteResources(c.file, resources, &out, &report, &error)) << c.what;
    }
}
#endif

}  // namespace
