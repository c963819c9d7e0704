// The removal block of a delta update: read back as written, and refused whenever it is damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "payload/removal_list.h"

namespace {

using Bytes = std::vector<uint8_t>;
using payload::RemovalList;

// A record is a kind byte, then the text's length as 4 little-endian bytes, then the text;
// Record('F', "F") gives 'F', 1, 0, 0, 0, 'F'.
Bytes Record(char kind, const std::string& text) {
    Bytes record = {static_cast<uint8_t>(kind)};
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(text.size() >> (8 * i)));
    record.insert(record.end(), text.begin(), text.end());
    return record;
}

// A block is the 8-byte mark "ZKREMOV1" followed by the records in the order given.
Bytes Block(const std::vector<Bytes>& records) {
    const std::string mark = "ZKREMOV1";
    Bytes block(mark.begin(), mark.end());
    for (const Bytes& record : records) block.insert(block.end(), record.begin(), record.end());
    return block;
}

TEST(RemovalBlock, ReadsBackWhatWasWritten) {
    // The lists cover a name with byte 0x84, an empty base, a list with only a base, a list that
    // is wholly empty, and a name of exactly kMaxRemovalName bytes.
    const RemovalList lists[] = {
        {"Acme Widget 2.00 (ACME.EXE)",
         {"OLD.TXT", "DOCS\\GONE.TXT", std::string("\x84LTER.INI")},
         {"DOCS\\OLD", "DOCS"}},
        {"", {"ONLY.TXT"}, {}},
        {"base only", {}, {}},
        {"", {}, {}},
        {"", {std::string(payload::kMaxRemovalName, 'N')}, {"D"}},
    };
    for (const RemovalList& list : lists) {
        const Bytes block = payload::MakeRemovalBlock(list);
        RemovalList back;
        // Filled in beforehand, so the check shows that parsing replaces the list's contents
        // rather than adding to them.
        back.files = {"left over"};
        std::string error;
        ASSERT_TRUE(payload::ParseRemovalBlock(block, &back, &error)) << error;
        EXPECT_EQ(back.base, list.base);
        EXPECT_EQ(back.files, list.files);
        EXPECT_EQ(back.directories, list.directories);
    }
    // The layout is the one its readers expect: the mark, then records of kind, length, bytes.
    EXPECT_EQ(payload::MakeRemovalBlock({"B1", {"F"}, {"DD"}}),
              Block({Record('B', "B1"), Record('F', "F"), Record('D', "DD")}));
}

TEST(RemovalBlock, RefusesEveryDamagedBlock) {
    const Bytes good = Block({Record('B', "base"), Record('F', "A.TXT")});
    Bytes wrongMark = good;
    // Changes the mark's last character, '1', to '2'.
    wrongMark[7] = '2';
    Bytes cutInRecord(good.begin(), good.end() - 1);
    Bytes cutInLength = Block({Record('F', "A.TXT")});
    // 8 mark bytes, the kind byte and 2 of the 4 length bytes.
    cutInLength.resize(8 + 3);
    Bytes hugeLength = Block({Record('F', "A.TXT")});
    // After the 8-byte mark and the kind byte come length bytes 9 to 12, so index 12 is the high
    // byte, and the length now runs far past the block.
    hugeLength[8 + 4] = 0xFF;  // the length's high byte
    // The name alone is kMaxRemovalBlock bytes long, so the mark and record header push the block
    // past that limit.
    Bytes tooLarge = Block({Record('F', std::string(payload::kMaxRemovalBlock, 'x'))});
    struct Case {
        const char* what;
        Bytes block;
    };
    const Case cases[] = {
        {"empty", Bytes{}},
        {"mark cut short", Bytes(good.begin(), good.begin() + 5)},
        {"wrong mark", wrongMark},
        {"record runs past the end", cutInRecord},
        {"length cut short", cutInLength},
        {"length beyond the block", hugeLength},
        {"unknown kind", Block({Record('X', "A.TXT")})},
        {"empty file name", Block({Record('F', "")})},
        {"empty directory name", Block({Record('D', "")})},
        {"name too long", Block({Record('F', std::string(payload::kMaxRemovalName + 1, 'N'))})},
        {"two bases", Block({Record('B', "one"), Record('B', "two")})},
        {"zero byte in a name", Block({Record('F', std::string("A\0B", 3))})},
        {"block too large", tooLarge},
    };
    for (const Case& c : cases) {
        RemovalList list;
        std::string error;
        EXPECT_FALSE(payload::ParseRemovalBlock(c.block, &list, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    RemovalList list;
    std::string error;
    EXPECT_TRUE(payload::ParseRemovalBlock(good, &list, &error)) << error;
}

}  // namespace
