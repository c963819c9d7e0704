// The PE reader: version information found in hand-built images and in real program files made
// by the mingw-w64 resource compiler, and nothing found (and nothing read out of bounds) in
// broken ones.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "frontend/platform/product.h"
#include "pe/pe_version.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using pe::FindVersionResource;
using pe::QueryVersionText;
using test_support::HostPath;

// The two queries the tests use most. Both look into the 040904E4 string table, which is the table
// ProductBlock builds.
const char* const kNameQuery = "\\StringFileInfo\\040904E4\\ProductName";
const char* const kVersionQuery = "\\StringFileInfo\\040904E4\\ProductVersion";

// Writes the low 16 bits little-endian at the given offset. It grows the buffer first, so writing
// at bytes.size() appends. Encode and Image rely on this and never size their buffers ahead.
void Put16(Bytes& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low word first, so the four bytes come out little-endian: 0xFEEF04BD is stored BD 04 EF FE.
void Put32(Bytes& bytes, size_t at, uint32_t value) {
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

// Zero-fills to the next multiple of 4. Keys, values and child nodes each start on such a
// boundary.
void Pad4(Bytes& bytes) {
    while (bytes.size() % 4) bytes.push_back(0);
}

// One node of a version block, as the resource compiler lays it out.
struct Node {
    // Written as UTF-16 with a zero terminator. A query's path parts are matched against it.
    std::u16string key;
    // Written into the node's third header word, which the reader sees as the value type.
    uint16_t type = 0;  // 1: the value is text
    // Already-encoded bytes, copied as they are after the padded key.
    Bytes value;
    // Written into the second header word. Encode never derives it from value.size(), so a test
    // can make the two disagree.
    uint16_t valueLength = 0;  // in UTF-16 units for text, in bytes otherwise
    // Each child is encoded recursively and counted in this node's total length.
    std::vector<Node> children;
};

// The layout is a 6-byte header (total length, value length, type), the key with its terminator
// padded to 4, the value, then each child padded to 4. Worked example: Text(u"ProductName",
// u"Tamberly") gives 6 + 22 + 2 = 30, padded to 32, plus an 18-byte value, so 50 bytes with value
// length 9.
Bytes Encode(const Node& node) {
    // Six zero bytes hold the header's place until the sizes are known.
    Bytes out(6, 0);
    for (char16_t c : node.key) Put16(out, out.size(), c);
    Put16(out, out.size(), 0);
    Pad4(out);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        Pad4(out);
        Bytes encoded = Encode(child);
        out.insert(out.end(), encoded.begin(), encoded.end());
    }
    // The length is written last because it covers the children too. It is known only once they
    // are appended. No padding follows the last child.
    Put16(out, 0, static_cast<uint32_t>(out.size()));
    Put16(out, 2, node.valueLength);
    Put16(out, 4, node.type);
    return out;
}

// The value length counts the terminator in UTF-16 units, so "1.00" gives 5.
Node Text(std::u16string key, std::u16string value) {
    Node node{std::move(key), 1, {}, static_cast<uint16_t>(value.size() + 1), {}};
    for (char16_t c : value) Put16(node.value, node.value.size(), c);
    Put16(node.value, node.value.size(), 0);
    return node;
}

// A string table carries no value of its own, only its Text children.
Node Table(std::u16string key, std::vector<Node> strings) {
    return Node{std::move(key), 1, {}, 0, std::move(strings)};
}

// VS_VERSIONINFO with a fixed-information value, the given string tables and the translations
// (each the language in its low word, the code page in its high word).
Bytes VersionBlock(std::vector<Node> tables, std::vector<uint32_t> translations = {0x04E40409}) {
    // The root's value is 52 binary bytes (type 0), all zero except the first dword set below.
    Node fixed{u"VS_VERSION_INFO", 0, Bytes(52, 0), 52, {}};
    Put32(fixed.value, 0, 0xFEEF04BD);
    // StringFileInfo holds the tables given by the caller, possibly none.
    fixed.children.push_back(Node{u"StringFileInfo", 1, {}, 0, std::move(tables)});
    // Four bytes per translation, so an empty list leaves a Translation node with no value at all.
    Node translation{u"Translation", 0, {}, static_cast<uint16_t>(4 * translations.size()), {}};
    for (uint32_t pair : translations) Put32(translation.value, translation.value.size(), pair);
    // Translations are encoded after the string tables. VersionTranslations reads them from here.
    fixed.children.push_back(Node{u"VarFileInfo", 1, {}, 0, {translation}});
    return Encode(fixed);
}

// Gives the CompanyName, ProductName and ProductVersion strings that the default queries expect.
// Only the name and version vary between tests.
Bytes ProductBlock(std::u16string name = u"Tamberly", std::u16string version = u"1.00") {
    return VersionBlock(
        {Table(u"040904E4", {Text(u"CompanyName", u"Halvorn"), Text(u"ProductName", name),
                             Text(u"ProductVersion", version)})});
}

// Offsets of the hand-built image, for the tests that break it on purpose.
constexpr size_t kPeHeader = 0x40;
// 24 is the 4-byte signature plus the 20-byte file header, giving 0x58.
constexpr size_t kOptionalHeader = kPeHeader + 24;
// 0x58 + 0xE0 = 0x138. The single 40-byte section entry ends at 0x160, well before the section
// data at 0x200.
constexpr size_t kSectionTable = kOptionalHeader + 0xE0;
// The file offset of the section's raw data. The section's RVA is 0x1000, so tree offset x lies at
// file offset 0x200 + x.
constexpr size_t kResourceSection = 0x200;
constexpr uint32_t kResourceRva = 0x1000;
// Offsets inside the section. The type directory is 16 header bytes plus 3 entries of 8 bytes, 40
// = 0x28, which is where the next one starts.
constexpr size_t kTypeDirectory = 0x00;
// Directories with one entry take 24 bytes each, so 0x28 + 24 = 0x40.
constexpr size_t kVersionNameDirectory = 0x28;
constexpr size_t kLanguageDirectory = 0x40;
// The data entry sits at 0x58. At 16 bytes it ends at 0x68, where the icon chain begins.
constexpr size_t kDataEntry = 0x58;
constexpr size_t kIconNameDirectory = 0x68;
constexpr size_t kIconLanguageDirectory = 0x80;
constexpr size_t kIconDataEntry = 0x98;
// 0x98 + 16 = 0xA8. The version block starts directly after the last data entry.
constexpr size_t kBlock = 0xA8;

// A 32-bit PE image with one section, .rsrc, holding two resource types: an icon (type 3,
// after a named type) and the version block (type 16).
Bytes Image(const Bytes& block) {
    // Headers are zero-filled up to 0x200. The section bytes are appended there at the end.
    Bytes image(kResourceSection, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // The dword at 0x3C gives the file offset of the PE header.
    Put32(image, 0x3C, kPeHeader);
    // The signature that the "no PE signature" breakage alters.
    Put32(image, kPeHeader, 0x00004550);
    Put16(image, kPeHeader + 4, 0x14C);  // i386
    // Together with the section table offset, this count lets a reader find the single .rsrc
    // entry.
    Put16(image, kPeHeader + 6, 1);      // one section
    Put16(image, kPeHeader + 20, 0xE0);  // size of the optional header
    // The optional header's magic. The "unknown optional header" breakage replaces it.
    Put16(image, kOptionalHeader, 0x10B);
    // The count of data directories. The resource directory is index 2, so a count of 2 leaves it
    // out.
    Put32(image, kOptionalHeader + 92, 16);  // data directories
    // Data directories start 96 bytes into this optional header, with 8 bytes each (RVA, size).
    // Entry 2 is therefore at 112, the offset the breakages overwrite.
    Put32(image, kOptionalHeader + 96 + 2 * 8, kResourceRva);

    // The tree's zero-filled space. Counts left at zero read as empty directories.
    Bytes rsrc(kBlock, 0);
    // Types: one named type, then ids 3 and 16.
    Put16(rsrc, kTypeDirectory + 12, 1);
    // Named entries come before numbered ones. The header counts them at +12 and +14, here 1 and
    // 2, so the search must skip one named entry to reach the ids.
    Put16(rsrc, kTypeDirectory + 14, 2);
    // The high bit on a name field marks an offset to a name string rather than an id.
    Put32(rsrc, kTypeDirectory + 16, 0x80000000u | 0xA0);  // a name (not read)
    // The high bit on the target marks a subdirectory. The named type shares the icon's chain.
    Put32(rsrc, kTypeDirectory + 20, 0x80000000u | kIconNameDirectory);
    // The ids are in ascending order, 3 before 16, so the version type is the last entry.
    Put32(rsrc, kTypeDirectory + 24, 3);
    Put32(rsrc, kTypeDirectory + 28, 0x80000000u | kIconNameDirectory);
    Put32(rsrc, kTypeDirectory + 32, 16);
    Put32(rsrc, kTypeDirectory + 36, 0x80000000u | kVersionNameDirectory);
    // Version: name 1, language 0x409, the data entry.
    Put16(rsrc, kVersionNameDirectory + 14, 1);
    // Resource name 1, the only entry.
    Put32(rsrc, kVersionNameDirectory + 16, 1);
    Put32(rsrc, kVersionNameDirectory + 20, 0x80000000u | kLanguageDirectory);
    Put16(rsrc, kLanguageDirectory + 14, 1);
    Put32(rsrc, kLanguageDirectory + 16, 0x409);
    // No high bit here, so the language level leads to a data entry, not another directory.
    Put32(rsrc, kLanguageDirectory + 20, kDataEntry);
    // The data entry holds an RVA, not a file offset: 0x1000 + 0xA8 = 0x10A8. The reader maps it
    // through the section to file offset 0x2A8.
    Put32(rsrc, kDataEntry, kResourceRva + kBlock);
    Put32(rsrc, kDataEntry + 4, static_cast<uint32_t>(block.size()));
    // Icon: a different chain leading to four bytes of its own.
    Put16(rsrc, kIconNameDirectory + 14, 1);
    Put32(rsrc, kIconNameDirectory + 16, 1);
    Put32(rsrc, kIconNameDirectory + 20, 0x80000000u | kIconLanguageDirectory);
    Put16(rsrc, kIconLanguageDirectory + 14, 1);
    Put32(rsrc, kIconLanguageDirectory + 16, 0x409);
    Put32(rsrc, kIconLanguageDirectory + 20, kIconDataEntry);
    // The icon's data is the first four bytes of the tree itself. A reader that stopped at the
    // wrong type would return this span instead of the block.
    Put32(rsrc, kIconDataEntry, kResourceRva + kTypeDirectory);
    Put32(rsrc, kIconDataEntry + 4, 4);
    rsrc.insert(rsrc.end(), block.begin(), block.end());
    // The section ends on a 4-byte boundary. Its size in the headers includes this padding.
    Pad4(rsrc);

    // The resource directory's size is filled in now that the section's length is known.
    Put32(image, kOptionalHeader + 96 + 2 * 8 + 4, static_cast<uint32_t>(rsrc.size()));
    std::memcpy(image.data() + kSectionTable, ".rsrc", 5);
    // Section entry fields: name, then virtual size at +8, RVA at +12, raw size at +16 and raw
    // pointer at +20.
    Put32(image, kSectionTable + 8, static_cast<uint32_t>(rsrc.size()));  // virtual size
    Put32(image, kSectionTable + 12, kResourceRva);
    Put32(image, kSectionTable + 16, static_cast<uint32_t>(rsrc.size()));  // raw size
    Put32(image, kSectionTable + 20, kResourceSection);
    image.insert(image.end(), rsrc.begin(), rsrc.end());
    return image;
}

std::string Query(const Bytes& block, const char* path) {
    std::string value;
    if (!QueryVersionText(block, path, &value)) return "<none>";
    return value;
}

// The block lies behind a named type and the icon type. The test checks both that the span is the
// appended block and that it points into the image, not at a copy.
TEST(FindVersionResource, FindsTheVersionBlockPastOtherTypes) {
    Bytes block = ProductBlock();
    Bytes image = Image(block);
    std::span<const uint8_t> found;
    ASSERT_TRUE(FindVersionResource(image, &found));
    EXPECT_EQ(found.data(), image.data() + kResourceSection + kBlock);
    EXPECT_EQ(Bytes(found.begin(), found.end()), block);
}

TEST(QueryVersionText, ReadsTheProductNameAndVersion) {
    Bytes block = ProductBlock();
    EXPECT_EQ(Query(block, kNameQuery), "Tamberly");
    EXPECT_EQ(Query(block, kVersionQuery), "1.00");
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\CompanyName"), "Halvorn");
    // Keys match without regard to case; the leading backslash may be left out.
    EXPECT_EQ(Query(block, "\\stringfileinfo\\040904e4\\PRODUCTNAME"), "Tamberly");
    EXPECT_EQ(Query(block, "StringFileInfo\\040904E4\\ProductVersion"), "1.00");
}

TEST(QueryVersionText, MissingPartsGiveNothing) {
    Bytes block = ProductBlock();
    // In order: a table that is absent, a key that is only a prefix, a key longer than the stored
    // one, the wrong top-level node, an empty path and an empty buffer.
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040904B0\\ProductName"), "<none>");
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\Product"), "<none>");
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040904E4\\ProductNameX"), "<none>");
    EXPECT_EQ(Query(block, "\\VarFileInfo\\040904E4\\ProductName"), "<none>");
    EXPECT_EQ(Query(block, "\\"), "<none>");
    EXPECT_EQ(Query(Bytes{}, kNameQuery), "<none>");
}

TEST(QueryVersionText, ChoosesTheAskedTableAmongSeveral) {
    // The German table comes first, so a reader that took the first table would give "Andere".
    Bytes block = VersionBlock({Table(u"040704B0", {Text(u"ProductName", u"Andere")}),
                                Table(u"040904E4", {Text(u"ProductName", u"Tamberly")})});
    EXPECT_EQ(Query(block, kNameQuery), "Tamberly");
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040704B0\\ProductName"), "Andere");
}

TEST(VersionStringBlocks, ListsTheTablesAndTheTranslationsInTheirOrder) {
    Bytes block = VersionBlock({Table(u"040704B0", {Text(u"ProductName", u"Andere")}),
                                Table(u"040904e4", {Text(u"ProductName", u"Tamberly")})},
                               {0x04B00407, 0x04E40409, 0x00000C0A});
    // Table keys are returned in file order and spelled as stored, lowercase included.
    EXPECT_EQ(pe::VersionStringBlocks(block),
              (std::vector<std::string>{"040704B0", "040904e4"}));  // spelled as in the file
    // Each translation dword is shown as low word then high word in uppercase hex. 0x04B00407
    // gives "040704B0", and 0x00000C0A gives "0C0A0000".
    EXPECT_EQ(pe::VersionTranslations(block),
              (std::vector<std::string>{"040704B0", "040904E4", "0C0A0000"}));
    // No tables and no translations: both lists are empty, as they are for an empty buffer.
    Bytes none = VersionBlock({}, {});
    EXPECT_TRUE(pe::VersionStringBlocks(none).empty());
    EXPECT_TRUE(pe::VersionTranslations(none).empty());
    EXPECT_TRUE(pe::VersionTranslations(Bytes{}).empty());
}

TEST(QueryVersionText, ValuesAreExactToTheirFirstZero) {
    struct Case {
        std::u16string value;
        std::string expected;
    };
    const Case cases[] = {
        {u"Tamberly ", "Tamberly "},                                    // a trailing blank stays
        {u"tamberly", "tamberly"},                                      // so does the case
        {u"T\u00e4mberly", "T\xc3\xa4mberly"},                          // UTF-16 becomes UTF-8
        {u"\U0001F600", "\xf0\x9f\x98\x80"},                            // a surrogate pair
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xef\xbf\xbdx"},  // a lone surrogate
        {std::u16string(u"1.0\0"
                        u"0",
                        5),
         "1.0"},  // ends at its first zero
        {u"", ""},
    };
    // Each case replaces only the product name, so the layout around it stays as in the other
    // tests.
    for (const Case& c : cases) {
        Bytes block = ProductBlock(c.value);
        EXPECT_EQ(Query(block, kNameQuery), c.expected);
    }
}

TEST(QueryVersionText, AStringWithoutValueIsEmpty) {
    // A string node with no value bytes and value length 0 must read as empty, and its sibling
    // must still be found after it.
    Node empty{u"ProductName", 1, {}, 0, {}};
    Bytes block = VersionBlock({Table(u"040904E4", {empty, Text(u"ProductVersion", u"1.00")})});
    EXPECT_EQ(Query(block, kNameQuery), "");
    EXPECT_EQ(Query(block, kVersionQuery), "1.00");
}

// Broken images: each change must make the search fail, never read outside the buffer.
struct Breakage {
    // Used both in failure messages and, cleaned, as the test's name.
    const char* what;
    // Changes a fresh, valid image in place.
    std::function<void(Bytes&)> apply;
};

class BrokenImage : public testing::TestWithParam<Breakage> {};

// The image is valid before apply runs, so each failure comes from that one change alone.
TEST_P(BrokenImage, FindsNothing) {
    Bytes image = Image(ProductBlock());
    GetParam().apply(image);
    std::span<const uint8_t> found;
    EXPECT_FALSE(FindVersionResource(image, &found));
}

// Turns an offset in the tree into a file offset. This holds because the section's raw pointer is
// kResourceSection.
size_t Rsrc(size_t offset) {
    return kResourceSection + offset;
}

// The breakages cover the headers, the directory counts and targets at each tree level, the data
// entry, and files cut short. The language-level case points the entry back at the type directory
// with the high bit set. The far-offset case points the name level past the section.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenImage,
    testing::Values(
        Breakage{"no MZ", [](Bytes& b) { b[0] = 'X'; }},
        Breakage{"PE header past the end", [](Bytes& b) { Put32(b, 0x3C, 0xFFFFFFF0u); }},
        Breakage{"no PE signature", [](Bytes& b) { b[kPeHeader + 2] = 1; }},
        Breakage{"unknown optional header", [](Bytes& b) { Put16(b, kOptionalHeader, 0x107); }},
        Breakage{"too few data directories", [](Bytes& b) { Put32(b, kOptionalHeader + 92, 2); }},
        Breakage{"optional header too short", [](Bytes& b) { Put16(b, kPeHeader + 20, 100); }},
        Breakage{"no resource directory", [](Bytes& b) { Put32(b, kOptionalHeader + 112, 0); }},
        Breakage{"resources outside every section",
                 [](Bytes& b) { Put32(b, kOptionalHeader + 112, 0x5000); }},
        Breakage{"section data past the end",
                 [](Bytes& b) { Put32(b, kSectionTable + 20, 0x7FFFFFF0u); }},
        Breakage{"too many sections", [](Bytes& b) { Put16(b, kPeHeader + 6, 0xFFFF); }},
        Breakage{"no version type", [](Bytes& b) { Put32(b, Rsrc(kTypeDirectory + 32), 24); }},
        Breakage{"version type is only a name",
                 [](Bytes& b) { Put16(b, Rsrc(kTypeDirectory + 12), 3); }},
        Breakage{"named entries past the section",
                 [](Bytes& b) { Put16(b, Rsrc(kTypeDirectory + 12), 0xFFFF); }},
        Breakage{"type leads to data, not a directory",
                 [](Bytes& b) { Put32(b, Rsrc(kTypeDirectory + 36), kDataEntry); }},
        Breakage{"name directory is empty",
                 [](Bytes& b) { Put16(b, Rsrc(kVersionNameDirectory + 14), 0); }},
        Breakage{"language level is another directory",
                 [](Bytes& b) {
                     Put32(b, Rsrc(kLanguageDirectory + 20), 0x80000000u | kTypeDirectory);
                 }},
        Breakage{"directory offset far away",
                 [](Bytes& b) {
                     Put32(b, Rsrc(kVersionNameDirectory + 20), 0x80000000u | 0x7FFFFFF0u);
                 }},
        Breakage{"data outside the section",
                 [](Bytes& b) { Put32(b, Rsrc(kDataEntry), 0xFFFFFFF0u); }},
        Breakage{"data longer than the section",
                 [](Bytes& b) { Put32(b, Rsrc(kDataEntry + 4), 0xFFFFFFFFu); }},
        Breakage{"cut inside the headers", [](Bytes& b) { b.resize(kSectionTable + 10); }},
        Breakage{"cut inside the data", [](Bytes& b) { b.resize(Rsrc(kBlock) + 20); }}),
    [](const testing::TestParamInfo<Breakage>& info) {
        // Test names accept only letters, digits and underscores, so every other character, spaces
        // included, becomes '_'.
        std::string name = info.param.what;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(QueryVersionText, BrokenBlocksGiveNothingOrStayInside) {
    Bytes good = ProductBlock();
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
    };
    // Offsets inside the block: the root's length, the first table's length, the key end.
    const Case cases[] = {
        {"root shorter than a header", 0, 4},
        {"root length zero", 0, 0},
    };
    for (const Case& c : cases) {
        Bytes block = good;
        // The first case gives a length of 4, less than the 6-byte header. The second gives a
        // length of zero.
        Put16(block, c.at, c.value);
        EXPECT_EQ(Query(block, kNameQuery), "<none>") << c.what;
    }
    // A key without its terminator before the end of the buffer.
    Bytes keyOnly = good;
    // 20 bytes keep the 6-byte header and part of the 30-byte key "VS_VERSION_INFO", cutting it
    // before its terminator at bytes 36 and 37.
    keyOnly.resize(20);
    EXPECT_EQ(Query(keyOnly, kNameQuery), "<none>");
    // A length that claims more than there is is cut to the buffer: the values are still read.
    Bytes longRoot = good;
    // The length 0xFFFF is larger than the buffer. The reader clamps it instead of refusing the
    // block.
    Put16(longRoot, 0, 0xFFFF);
    EXPECT_EQ(Query(longRoot, kNameQuery), "Tamberly");
}

// Every byte of a valid image, set to 0x00 and to 0xFF in turn: whatever is found lies inside
// the buffer (the sanitizer build checks that nothing outside is read).
TEST(FindVersionResource, SurvivesEveryOneByteChange) {
    // Two values for each byte makes 2 × size trials.
    const Bytes original = Image(ProductBlock());
    size_t found = 0;
    for (size_t at = 0; at < original.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}}) {
            Bytes image = original;
            image[at] = value;
            std::span<const uint8_t> resource;
            if (!FindVersionResource(image, &resource)) continue;
            ++found;
            ASSERT_GE(resource.data(), image.data());
            ASSERT_LE(resource.data() + resource.size(), image.data() + image.size());
            std::string value1;
            // The results are ignored. These calls only run the reader over whatever span was
            // found.
            QueryVersionText(resource, kNameQuery, &value1);
            QueryVersionText(resource, kVersionQuery, &value1);
        }
    }
    // Passing more than size of the 2 × size trials means more than half of them must still find a
    // block.
    EXPECT_GT(found, original.size()) << "most single changes leave the resource readable";
}

// ---- Real program files made by the mingw-w64 tools ---------------------------------------

Bytes ReadFileBytes(const std::string& path) {
    // A path that cannot be opened gives no bytes. The callers' size checks then fail on it.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProductCase {
    const char* variant;
    // The other fields then go unused, because the test expects no version resource at all.
    const char* name;  // nullptr: no version information
    const char* version;
    const char* file = "TAMBERLY.EXE";
    // The test also requires this to be both the only table and the only translation.
    const char* block = "040904E4";  // its one string block, which its translation names
};

class RealProductFile : public testing::TestWithParam<ProductCase> {};

TEST_P(RealProductFile, GivesTheValuesItWasMadeWith) {
#ifndef ZK_PRODUCT_DIR
    // Without the generated product files there is nothing to read, so the test is skipped rather
    // than failed.
    GTEST_SKIP() << "the build made no stand-in product (no mingw-w64 tools)";
#else
    const std::string path =
        HostPath(std::string(ZK_PRODUCT_DIR) + "/" + GetParam().variant + "/" + GetParam().file);
    Bytes file = ReadFileBytes(path);
    ASSERT_GT(file.size(), 1000u) << path;
    std::span<const uint8_t> resource;
    bool found = FindVersionResource(file, &resource);
    if (GetParam().name == nullptr) {
        EXPECT_FALSE(found);
        return;
    }
    ASSERT_TRUE(found);
    Bytes block(resource.begin(), resource.end());
    const std::string nameQuery =
        std::string("\\StringFileInfo\\") + GetParam().block + "\\ProductName";
    const std::string versionQuery =
        std::string("\\StringFileInfo\\") + GetParam().block + "\\ProductVersion";
    EXPECT_EQ(Query(block, nameQuery.c_str()), GetParam().name);
    EXPECT_EQ(Query(block, versionQuery.c_str()), GetParam().version);
    // The table is spelled as stored and the translation is formatted from its dword. The single
    // expected value serves for both because each case's block is written in uppercase.
    EXPECT_EQ(pe::VersionStringBlocks(block), std::vector<std::string>{GetParam().block});
    EXPECT_EQ(pe::VersionTranslations(block), std::vector<std::string>{GetParam().block});
#ifdef _WIN32
    // The system's own reader agrees.
    program::VersionInfo info;
    platform::HeldDirectory directory;
    // Opens the directory part of the path, splitting at either kind of separator. The file is
    // then loaded by name relative to it.
    ASSERT_TRUE(directory.OpenRoot(path.substr(0, path.find_last_of("\\/")).c_str()));
    ASSERT_TRUE(info.Load(directory, GetParam().file));
    // Query gives nullptr for a missing value, so this is checked before the text is compared.
    ASSERT_NE(info.Query(nameQuery.c_str()), nullptr);
    EXPECT_STREQ(info.Query(nameQuery.c_str()), GetParam().name);
    ASSERT_NE(info.Query(versionQuery.c_str()), nullptr);
    EXPECT_STREQ(info.Query(versionQuery.c_str()), GetParam().version);
#endif
#endif
}

// The variants change the name's case, a trailing blank, the version, the file, and the block's
// code page or language. One variant has no version information.
INSTANTIATE_TEST_SUITE_P(
    Variants, RealProductFile,
    testing::Values(ProductCase{"right", "Tamberly", "1.00"},
                    ProductCase{"name_case", "tamberly", "1.00"},
                    ProductCase{"name_blank", "Tamberly ", "1.00"},
                    ProductCase{"version_short", "Tamberly", "1.0"},
                    ProductCase{"version_suffix", "Tamberly", "1.00a"},
                    ProductCase{"no_version", nullptr, nullptr},
                    ProductCase{"acme", "Acme", "2.10", "ACME.EXE"},
                    ProductCase{"acme_unicode", "Acme", "2.10", "ACME.EXE", "040904B0"},
                    ProductCase{"acme_german", "Acme", "2.10", "ACME.EXE", "040704E4"}),
    [](const testing::TestParamInfo<ProductCase>& info) {
        return std::string(info.param.variant);
    });

TEST(FindVersionResource, ThisTestProgramHasNone) {
#ifdef _WIN32
    char self[MAX_PATH];
    // A return of 0 means the path could not be obtained.
    ASSERT_NE(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    Bytes file = ReadFileBytes(self);
#else
    Bytes file = ReadFileBytes("/proc/self/exe");
#endif
    ASSERT_FALSE(file.empty());
    std::span<const uint8_t> resource;
    // The test program itself must yield no version resource.
    EXPECT_FALSE(FindVersionResource(file, &resource));
}

}  // namespace
