// The archive writer: header and directory bytes, volume names and splitting, code page 437,
// and archives that the reader takes back byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "archive/reader.h"
#include "archive_test_support.h"
#include "input/cp437.h"
#include "support/test_support.h"
#include "writer/writer.h"

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using archive_test::MakeArchive;
using archive_test::RecordingReader;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Nine default entries and flags 3 give the header shown. It starts with "ZK" and the two default
// version bytes 0x00 and 0x61. Then come the entry count 9 as a little-endian 16-bit word, the
// default table size 0x14 (20), and the flags.
TEST(WriterHeader, MatchesTheDocumentedExample) {
    std::vector<ArchiveWriterEntry> entries(9);
    ArchiveOptions options;
    options.flags = 3;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildHeaderAndDirectory(entries, options, &bytes, &error)) << error;
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_THAT(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
                ElementsAre('Z', 'K', 0x00, 0x61, 0x09, 0x00, 0x14, 0x03));
}

// The record follows an 8-byte header of "ZK", major 1, minor 95, count 1 as 1 0, table size 12
// and flags 0. Then come the name's length 5 and its bytes, the comment's length 2 and "hi", the
// size 0x010203 as four little-endian bytes, and the time and date words, each low byte first.
TEST(WriterHeader, LaysOutARecord) {
    ArchiveWriterEntry entry;
    entry.name = "SUB\\F";
    entry.comment = "hi";
    entry.data.assign(0x010203, 0);
    entry.dosTime = 0xA1B2;
    entry.dosDate = 0xC3D4;
    ArchiveOptions options;
    options.majorVersion = 1;
    options.minorVersion = 95;
    options.tableSize = 12;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildHeaderAndDirectory({entry}, options, &bytes, &error)) << error;
    EXPECT_THAT(bytes,
                ElementsAreArray<uint8_t>({'Z',  'K',  1,    95,   1,    0,    12,   0,         //
                                           5,    'S',  'U',  'B',  '\\', 'F',  2,    'h', 'i',  //
                                           0x03, 0x02, 0x01, 0x00, 0xB2, 0xA1, 0xD4, 0xC3}));
}

// The limits sit exactly at the edges. A 32768-byte name is refused with a message naming 32767,
// and 32767 bytes pass. 65536 entries are refused and 65535 pass, the most the two-byte count
// holds. A table size of 31 is refused by BuildArchive.
TEST(WriterHeader, RefusesWhatTheFormatCannotHold) {
    std::vector<uint8_t> bytes;
    std::string error;
    ArchiveWriterEntry longName;
    longName.name.assign(32768, 'N');
    EXPECT_FALSE(BuildHeaderAndDirectory({longName}, {}, &bytes, &error));
    EXPECT_THAT(error, ::testing::HasSubstr("32767"));
    longName.name.resize(32767);
    EXPECT_TRUE(BuildHeaderAndDirectory({longName}, {}, &bytes, &error));

    std::vector<ArchiveWriterEntry> tooMany(65536);
    EXPECT_FALSE(BuildHeaderAndDirectory(tooMany, {}, &bytes, &error));
    tooMany.pop_back();
    EXPECT_TRUE(BuildHeaderAndDirectory(tooMany, {}, &bytes, &error));

    ArchiveOptions options;
    options.tableSize = 31;
    EXPECT_FALSE(BuildArchive({}, options, &bytes, &error));
}

TEST(WriterHeader, ChoosesTheTableSizeWhenAskedTo) {
    ArchiveOptions options;
    // -1 asks the writer to pick the table size from the entries' total, here 3000 + 2000 = 5000
    // bytes.
    options.tableSize = -1;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildArchive(
        {Entry("A", std::vector<uint8_t>(3000, 'a')), Entry("B", std::vector<uint8_t>(2000, 'b'))},
        options, &bytes, &error))
        << error;
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes[6], 13);  // 2^13 = 8192 holds the 5000 bytes, 2^12 does not

    test_support::TempDir dir;
    ASSERT_TRUE(test_support::WriteBytes(dir / "a.q", bytes));
    // The reader must read the chosen size 13 back from the header and still test the archive
    // without error.
    RecordingReader reader;
    ASSERT_EQ(reader.Open((dir / "a.q").c_str()), StatusOk);
    EXPECT_EQ(reader.tableSize, 13);
    EXPECT_EQ(reader.Test(-1), StatusOk);
    reader.Close();
}

TEST(WriterDates, PacksDosWords) {
    // The date packs years since 1980, month and day into the bits from high to low.
    // (1995-1980)<<9 | 10<<5 | 11 = 0x1E00 + 0x140 + 0xB = 0x1F4B. The time packs hour, minute and
    // seconds divided by two: 9<<11 | 50<<5 = 0x4E40, and 59 seconds is stored as 29.
    EXPECT_EQ(DosDate(1995, 10, 11), 0x1F4B);
    EXPECT_EQ(DosTime(9, 50, 0), 0x4E40);
    EXPECT_EQ(DosTime(23, 59, 59), (23 << 11) | (59 << 5) | 29);
    EXPECT_EQ(DosDate(1970, 1, 1), DosDate(1980, 1, 1));  // the earliest the format holds
}

// One case: the name of the volume before, the number of the next one, and the name the writer
// must give it.
struct VolumeNameCase {
    const char* previous;
    int32_t number;
    const char* expected;
};

class VolumeNameTest : public ::testing::TestWithParam<VolumeNameCase> {};

TEST_P(VolumeNameTest, FollowsTheReadersRule) {
    EXPECT_EQ(NextVolumeName(GetParam().previous, GetParam().number), GetParam().expected);
}

// The cases cover a name with no extension, a trailing dot, a name that already ends in a number,
// a number past 999 that takes four digits, a double extension, and a directory containing spaces
// or a dot, where only the file name's part may change.
INSTANTIATE_TEST_SUITE_P(
    Names, VolumeNameTest,
    ::testing::Values(VolumeNameCase{"A.Q", 2, "A.002"}, VolumeNameCase{"A", 2, "A.002"},
                      VolumeNameCase{"A.", 2, "A..002"}, VolumeNameCase{"A..002", 3, "A.003"},
                      VolumeNameCase{"A.999", 1000, "A.1000"},
                      VolumeNameCase{"A.TAR.Q", 2, "A.002"},
                      VolumeNameCase{"C:\\MY DIR\\A.Q", 2, "C:\\MY DIR\\A.002"},
                      VolumeNameCase{"D.X\\FILE", 2, "D.X\\FILE.002"}));

// Volume size 8 splits 21 bytes as 8, then 2 + 6, 2 + 6 and 2 + 1. Every volume after the first
// starts with its number as a little-endian word, so a.004 holds 4, 0 and the last byte, 120.
TEST(WriterVolumes, SplitsWithNumbersAndAtLeastOneByte) {
    test_support::TempDir dir;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 21; ++i) bytes.push_back(static_cast<uint8_t>(100 + i));
    std::string error;
    std::vector<std::string> written;
    ASSERT_TRUE(WriteArchiveVolumes(dir / "a.q", bytes, 8, &error, &written)) << error;
    EXPECT_THAT(written, ElementsAre(dir / "a.q", dir / "a.002", dir / "a.003", dir / "a.004"));
    std::vector<uint8_t> volume;
    ASSERT_TRUE(test_support::ReadBytes(dir / "a.q", volume));
    EXPECT_THAT(volume, ElementsAre(100, 101, 102, 103, 104, 105, 106, 107));
    ASSERT_TRUE(test_support::ReadBytes(dir / "a.002", volume));
    EXPECT_THAT(volume, ElementsAre(2, 0, 108, 109, 110, 111, 112, 113));
    ASSERT_TRUE(test_support::ReadBytes(dir / "a.004", volume));
    EXPECT_THAT(volume, ElementsAre(4, 0, 120));

    // A limit of 2 leaves no room for data after a later volume's 2-byte prefix, so writing fails
    // before the first volume's file exists.
    EXPECT_FALSE(WriteArchiveVolumes(dir / "b.q", bytes, 2, &error));
    EXPECT_FALSE(test_support::Exists(dir / "b.q"));
}

TEST(WriterVolumes, OneFileReplacesAnOldOne) {
    test_support::TempDir dir;
    ASSERT_TRUE(archive_test::WriteText(dir / "a.q", "an older and longer archive file"));
    std::string error;
    // Size 0 writes a single file, which replaces the longer old one completely rather than
    // overwriting its start.
    ASSERT_TRUE(WriteArchiveVolumes(dir / "a.q", Bytes("new"), 0, &error)) << error;
    EXPECT_EQ(archive_test::ReadText(dir / "a.q"), "new");
    EXPECT_THAT(ListTree(dir.path()), ElementsAre("a.q"));
}

TEST(Cp437, ConvertsBothWays) {
    std::string oem;
    ASSERT_TRUE(
        Utf8ToCp437("\xC3\x9C"
                    "ber caf\xC3\xA9 \xE2\x96\x91",
                    &oem));  // Über café ░
    EXPECT_EQ(oem,
              "\x9A"
              "ber caf\x82 \xB0");
    EXPECT_EQ(Cp437ToUtf8(oem),
              "\xC3\x9C"
              "ber caf\xC3\xA9 \xE2\x96\x91");

    std::string all;
    // Each byte from 1 to 255 has to survive conversion to UTF-8 and back unchanged.
    for (int i = 1; i < 256; ++i) all.push_back(static_cast<char>(i));
    ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(all), &oem));
    EXPECT_EQ(oem, all);

    EXPECT_FALSE(Utf8ToCp437("\xE6\x97\xA5", &oem));  // a character 437 does not have
    EXPECT_FALSE(Utf8ToCp437("\xC3", &oem));          // cut short
    EXPECT_FALSE(Utf8ToCp437("\xC0\xAF", &oem));      // overlong '/'
    EXPECT_FALSE(Utf8ToCp437("\x80", &oem));          // stray continuation byte
}

// Archives from the writer decode to the same bytes, in one file and across volumes.
struct RoundTripCase {
    // A volume size of 0 writes the archive as one file, and any other size splits it.
    int32_t tableSize;
    uint64_t volumeSize;
};

class WriterRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WriterRoundTrip, ReaderGetsTheSameBytesBack) {
    std::vector<ArchiveWriterEntry> entries;
    entries.push_back(Entry("EMPTY", {}));
    entries.push_back(Entry("SUB\\RANDOM.BIN", test_support::PatternBytes(5000, 7)));
    std::string text;
    while (text.size() < 9000) text += "the quick brown fox jumps over the lazy dog; ";
    entries.push_back(Entry("SUB\\DEEP\\TEXT.TXT", Bytes(text), "with a comment"));
    // Its bytes equal those of SUB\RANDOM.BIN.
    entries.push_back(Entry("AGAIN.BIN", test_support::PatternBytes(5000, 7)));  // solid
    ArchiveOptions options;
    options.tableSize = GetParam().tableSize;
    std::vector<uint8_t> bytes = MakeArchive(entries, options);

    test_support::TempDir dir;
    std::string error;
    std::vector<std::string> volumes;
    ASSERT_TRUE(WriteArchiveVolumes(dir / "a.q", bytes, GetParam().volumeSize, &error, &volumes))
        << error;
    RecordingReader reader;
    ASSERT_EQ(reader.Open((dir / "a.q").c_str()), StatusOk);
    ASSERT_EQ(reader.status, StatusOk);
    const std::string out = dir / "out";
    EXPECT_EQ(reader.Extract(-1, out.c_str(), 1), StatusOk);
    reader.Close();
    EXPECT_THAT(reader.Statuses(), IsEmpty());
    // The reader must open each written volume exactly once, so the count of open-volume
    // activities equals the count of files.
    EXPECT_EQ(reader.Activities(ActivityOpenVolume).size(), volumes.size());
    for (const ArchiveWriterEntry& entry : entries) {
        std::vector<uint8_t> got;
        ASSERT_TRUE(test_support::ReadBytes(out + "\\" + entry.name, got)) << entry.name;
        EXPECT_TRUE(got == entry.data) << entry.name;
    }
}

// The first two cases write one file at a large and a small table size. The last two split across
// volumes, 97 being a small odd limit.
INSTANTIATE_TEST_SUITE_P(Cases, WriterRoundTrip,
                         ::testing::Values(RoundTripCase{20, 0}, RoundTripCase{10, 0},
                                           RoundTripCase{12, 1000}, RoundTripCase{16, 97}));

TEST(WriterVolumes, VolumesOfOneByteEachAreJoined) {
    test_support::TempDir dir;
    const std::vector<uint8_t> bytes = MakeArchive({Entry("A.TXT", Bytes("tiny volumes"))});
    std::string error;
    std::vector<std::string> volumes;
    ASSERT_TRUE(WriteArchiveVolumes(dir / "a", bytes, 3, &error, &volumes)) << error;
    // With a limit of 3, the first volume holds 3 bytes, and each later one holds a 2-byte number
    // plus one data byte. An archive of N bytes therefore takes 1 + (N - 3) = N - 2 volumes; 20
    // bytes take 18.
    EXPECT_EQ(volumes.size(), bytes.size() - 2);
    RecordingReader reader;
    ASSERT_EQ(reader.Open((dir / "a").c_str()), StatusOk);
    EXPECT_EQ(reader.Extract(0, (dir / "out").c_str(), 1), StatusOk);
    reader.Close();
    EXPECT_EQ(archive_test::ReadText(dir / "out\\A.TXT"), "tiny volumes");
    EXPECT_THAT(reader.Statuses(), IsEmpty());
}

}  // namespace
