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
#include "platform/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::HostPath;
namespace pr = pe_resources;

TEST(ImageChecksum, SumsWordsWithCarriesLeavesTheFieldOutAndAddsTheLength) {
    // 0x0201 + 0x0003, the field at 4..7 left out, plus 10 bytes.
    const Bytes file = {0x01, 0x02, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(pr::ImageChecksum(file, 4), 0x0204u + 10);
    // Carries fold back in: 0xFFFF + 0x0002 = 0x10001 -> 0x0002.
    const Bytes carry = {0xFF, 0xFF, 0x02, 0x00};
    EXPECT_EQ(pr::ImageChecksum(carry, 100), 0x0002u + 4);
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
        ASSERT_TRUE(pr::ReadResources(original, &resources, &error)) << error;
        pr::Resource payload;
        payload.type = pr::Named("PAQFILE");
        payload.name = pr::Named("IDR_QFILE");
        for (int i = 0; i < 70001; ++i) payload.data.push_back(static_cast<uint8_t>(i * 7));
        resources.push_back(payload);
        pr::SetString(&resources, 17, u"ACME.EXE", 0);
        pr::SetString(&resources, 5, u"Acme Widget 2", 0);
        ASSERT_TRUE(pr::WriteResources(original, resources, &written, &report, &error)) << error;
    }

    Bytes original, written;
    std::vector<pr::Resource> resources;
    pr::WriteReport report;
};

TEST_F(WrittenImage, ReadsBackEveryResource) {
    std::vector<pr::Resource> back;
    std::string error;
    ASSERT_TRUE(pr::ReadResources(written, &back, &error)) << error;
    ASSERT_EQ(back.size(), resources.size());
    for (const pr::Resource& resource : resources) {
        const pr::Resource* found = pr::FindResource(back, resource.type, resource.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->data, resource.data);
        EXPECT_EQ(found->language, resource.language);
    }
    const auto strings = pr::ReadStrings(back);
    EXPECT_EQ(strings.at(17), u"ACME.EXE");
    EXPECT_EQ(strings.at(5), u"Acme Widget 2");
    EXPECT_FALSE(report.droppedSignature);
}

TEST_F(WrittenImage, KeepsTheVersionInformationForTheProgramsOwnReader) {
    std::span<const uint8_t> version;
    ASSERT_TRUE(platform::pe::FindVersionResource(written, &version));
    std::string name;
    ASSERT_TRUE(
        platform::pe::QueryVersionText(version, "\\StringFileInfo\\040904E4\\ProductName", &name));
    EXPECT_EQ(name, "Tamberly");
}

TEST_F(WrittenImage, SetsTheHeaderFieldsTheLoaderChecks) {
    pr::Image image;
    std::string error;
    ASSERT_TRUE(pr::ParseImage(written, &image, &error)) << error;
    uint32_t rva, size;
    image.Directory(pr::kResourceDirectory, &rva, &size);
    const int index = image.SectionAt(rva);
    ASSERT_GE(index, 0);
    const pr::Section& section = image.sections[index];
    EXPECT_EQ(std::string(section.name.begin(), section.name.begin() + 5), ".rsrc");
    EXPECT_EQ(section.virtualAddress, rva);
    EXPECT_EQ(section.virtualSize, size);
    EXPECT_EQ(section.virtualAddress % image.sectionAlignment, 0u);
    EXPECT_EQ(static_cast<size_t>(index) + 1, image.sections.size()) << "the last section";
    uint64_t end = 0;
    for (const pr::Section& s : image.sections) {
        EXPECT_EQ(s.rawPointer % image.fileAlignment, 0u);
        EXPECT_EQ(s.rawSize % image.fileAlignment, 0u);
        end = std::max<uint64_t>(
            end, pr::AlignUp(s.virtualAddress + s.MemorySize(), image.sectionAlignment));
    }
    EXPECT_EQ(pr::ReadU32(written, image.sizeOfImageOffset), end);
    EXPECT_EQ(pr::ReadU32(written, image.checksumOffset),
              pr::ImageChecksum(written, image.checksumOffset));
    // Every section's bytes other than the resources' are where the new header says.
    pr::Image before;
    ASSERT_TRUE(pr::ParseImage(original, &before, &error));
    for (size_t i = 0; i < before.sections.size(); ++i) {
        const pr::Section& old = before.sections[i];
        const pr::Section& now = image.sections[i];
        EXPECT_EQ(old.virtualAddress, now.virtualAddress);
        if (now.rawSize == 0 || static_cast<int>(i) == index) continue;
        EXPECT_TRUE(std::equal(original.begin() + old.rawPointer,
                               original.begin() + old.rawPointer + old.rawSize,
                               written.begin() + now.rawPointer));
    }
}

TEST_F(WrittenImage, WrittenAgainKeepsItsSize) {
    std::vector<pr::Resource> back;
    std::string error;
    ASSERT_TRUE(pr::ReadResources(written, &back, &error));
    Bytes again;
    ASSERT_TRUE(pr::WriteResources(written, back, &again, &report, &error)) << error;
    EXPECT_EQ(again, written);
}

TEST_F(WrittenImage, DropsACertificateTable) {
    pr::Image image;
    std::string error;
    ASSERT_TRUE(pr::ParseImage(written, &image, &error));
    Bytes signedImage = written;
    const uint32_t at = static_cast<uint32_t>(signedImage.size());
    signedImage.insert(signedImage.end(), 64, 0xC5);
    pr::WriteU32(&signedImage, image.directoriesOffset + 8 * pr::kCertificateDirectory, at);
    pr::WriteU32(&signedImage, image.directoriesOffset + 8 * pr::kCertificateDirectory + 4, 64);
    std::vector<pr::Resource> back;
    ASSERT_TRUE(pr::ReadResources(signedImage, &back, &error));
    Bytes out;
    ASSERT_TRUE(pr::WriteResources(signedImage, back, &out, &report, &error)) << error;
    EXPECT_TRUE(report.droppedSignature);
    EXPECT_EQ(out, written);  // without the certificate, and its directory entry cleared
}

TEST(DamagedImage, IsRefusedWithAReason) {
    const Bytes product = Product();
    ASSERT_GT(product.size(), 1000u);
    pr::Image image;
    std::string error;
    ASSERT_TRUE(pr::ParseImage(product, &image, &error));
    uint32_t rva, size;
    image.Directory(pr::kResourceDirectory, &rva, &size);
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes truncated(product.begin(), product.begin() + image.sections.back().rawPointer + 8);
    Bytes noSignature = product;
    noSignature[pr::ReadU32(product, 0x3C)] = 'X';
    Bytes badTree = product;
    uint64_t root;
    ASSERT_TRUE(image.MapRva(rva, 16, &root));
    // The first type entry's subdirectory far outside the section.
    pr::WriteU32(&badTree, root + 16 + 4, 0x80000000u | 0x7FFFFFF0u);
    Bytes noResources = product;
    pr::WriteU32(&noResources, image.directoriesOffset + 8 * pr::kResourceDirectory, 0);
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
        std::vector<pr::Resource> resources;
        error.clear();
        EXPECT_FALSE(pr::ReadResources(c.file, &resources, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        Bytes out;
        pr::WriteReport report;
        EXPECT_FALSE(pr::WriteResources(c.file, resources, &out, &report, &error)) << c.what;
    }
}
#endif

}  // namespace
