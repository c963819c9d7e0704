// The limits of the format: the most entries a header can claim, the longest texts, sizes of
// 4 GiB, deep and long paths. Each ends in a clean failure or a correct result, never in a
// hang, and the reader's memory stays bounded: the input buffer and the window (at most 2 MiB)
// from the platform, plus a small fixed amount and an amount in proportion to the directory
// as it is actually stored, whatever the header and the directory claim.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "archive_test_support.h"
#include "codec/encode/encoder.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "writer/writer.h"

// ---- Counting the heap ----------------------------------------------------------------------
// Every operator new of the program goes through here, so that the test can tell how much
// the reader holds at its peak. Each block carries its size and whether it was counted.

namespace {

struct HeapCount {
    bool on = false;
    size_t live = 0;
    size_t peak = 0;
};
HeapCount gHeap;

constexpr size_t kBlockHeader = 16;  // keeps the blocks as aligned as malloc's

void* CountedNew(size_t size) {
    auto* raw = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!raw) return nullptr;
    auto* header = reinterpret_cast<size_t*>(raw);
    header[0] = size;
    header[1] = gHeap.on ? 1 : 0;
    if (gHeap.on) {
        gHeap.live += size;
        if (gHeap.live > gHeap.peak) gHeap.peak = gHeap.live;
    }
    return raw + kBlockHeader;
}

void CountedDelete(void* block) {
    if (!block) return;
    auto* raw = static_cast<unsigned char*>(block) - kBlockHeader;
    const auto* header = reinterpret_cast<const size_t*>(raw);
    if (header[1]) gHeap.live -= header[0];
    std::free(raw);
}

void* CountedNewOrThrow(size_t size) {
    void* block = CountedNew(size);
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

void* operator new(size_t size) {
    return CountedNewOrThrow(size);
}
void* operator new[](size_t size) {
    return CountedNewOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return CountedNew(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return CountedNew(size);
}
void operator delete(void* block) noexcept {
    CountedDelete(block);
}
void operator delete[](void* block) noexcept {
    CountedDelete(block);
}
void operator delete(void* block, size_t) noexcept {
    CountedDelete(block);
}
void operator delete[](void* block, size_t) noexcept {
    CountedDelete(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    CountedDelete(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    CountedDelete(block);
}

namespace {

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using archive_test::ReadText;
using ::testing::ElementsAre;

// Every allocation of the reader asks the platform's allocation seam first: the input buffer,
// the window, the directory's arrays and texts. Their sizes are summed, which bounds what can
// be live at once; the counted heap shows what is live in fact, and would show an allocation
// that went around the seam.
size_t gRequestedBytes = 0;

bool CountRequest(size_t size) {
    gRequestedBytes += size;
    return false;
}

// What a piece of work held at most.
struct Usage {
    size_t heapPeak = 0;        // operator new: the directory and its texts
    size_t requestedBytes = 0;  // everything asked of the seam, all added up
};

// Runs work with the heap counted and the requests summed.
template <typename Work>
Usage Measure(Work work) {
    gHeap.live = 0;
    gHeap.peak = 0;
    gRequestedBytes = 0;
    platform::seams::failAllocation = CountRequest;
    gHeap.on = true;
    work();
    gHeap.on = false;
    platform::seams::failAllocation = nullptr;
    return {gHeap.peak, gRequestedBytes};
}

// The bound: the 16 KiB input buffer and a window of at most 2 MiB; a fixed amount (room for
// one text of the longest storable length that the directory claims but does not hold); and
// at most kPerStoredByte bytes for each byte of the directory actually stored (a record of 10
// bytes or more becomes an ArchiveEntry, its name's length, two texts and the slack of an
// array that grows with the records).
constexpr size_t kBufferAndWindow = 16384 + (size_t{2} << 20);
constexpr size_t kFixedHeap = 64 * 1024;
constexpr size_t kPerStoredByte = 16;

void ExpectBounded(const Usage& usage, size_t storedDirectoryBytes) {
    const size_t directory = kFixedHeap + kPerStoredByte * storedDirectoryBytes;
    EXPECT_LE(usage.heapPeak, directory) << "directory bytes stored: " << storedDirectoryBytes;
    EXPECT_LE(usage.requestedBytes, kBufferAndWindow + directory)
        << "directory bytes stored: " << storedDirectoryBytes;
}

// A reader that keeps the codes it hears without allocating (the heap is being counted).
class QuietReader : public ArchiveReader {
  public:
    int32_t OnStatus(int32_t code, void*) override {
        if (count < kKept) codes[count] = code;
        ++count;
        return 0;
    }
    std::vector<int32_t> Statuses() const {
        return {codes, codes + (count < kKept ? count : kKept)};
    }
    static constexpr int kKept = 16;
    int32_t codes[kKept] = {};
    int count = 0;
};

// ---- Archives by hand -----------------------------------------------------------------------

std::vector<uint8_t> Header(uint32_t entryCount, uint8_t tableSize) {
    return {'Z',
            'K',
            0,
            97,
            static_cast<uint8_t>(entryCount & 0xFF),
            static_cast<uint8_t>(entryCount >> 8),
            tableSize,
            0};
}

// A text field in the two-byte length form; only the first `stored` bytes of the text follow
// when stored is given.
void PutText(std::vector<uint8_t>& out, size_t length, char fill, size_t stored) {
    out.push_back(static_cast<uint8_t>(0x80 | (length >> 8)));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.insert(out.end(), stored, static_cast<uint8_t>(fill));
}

void PutRecord(std::vector<uint8_t>& out, const std::string& name, uint32_t size) {
    PutText(out, name.size(), 0, 0);
    out.insert(out.end(), name.begin(), name.end());
    PutText(out, 0, 0, 0);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    const uint16_t time = DosTime(4, 5, 6);
    const uint16_t date = DosDate(2001, 2, 3);
    out.insert(out.end(), {static_cast<uint8_t>(time & 0xFF), static_cast<uint8_t>(time >> 8),
                           static_cast<uint8_t>(date & 0xFF), static_cast<uint8_t>(date >> 8)});
}

class LimitsTest : public ::testing::Test {
  protected:
    std::string Write(const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(test_support::WriteBytes(archive_, bytes));
        return archive_;
    }
    test_support::TempDir dir_;
    std::string archive_ = dir_ / "a.q";
    std::string out_ = dir_ / "out";
};

// ---- Claims the archive does not hold --------------------------------------------------------

struct ClaimCase {
    const char* name;
    uint8_t tableSize;
    uint32_t entryCount;
    int recordsStored;         // complete records after the header
    size_t claimedNameLength;  // 0: none; else one more record whose name claims this length
};

class ClaimTest : public LimitsTest, public ::testing::WithParamInterface<ClaimCase> {};

// The archive ends inside its directory: the input fails (the next volume is missing), the
// opening ends with the read error, and nothing more than the stored records costs memory.
TEST_P(ClaimTest, EndsCleanlyWithinTheBound) {
    const ClaimCase& c = GetParam();
    std::vector<uint8_t> bytes = Header(c.entryCount, c.tableSize);
    for (int i = 0; i < c.recordsStored; ++i) PutRecord(bytes, std::to_string(i) + ".F", 1);
    if (c.claimedNameLength > 0) PutText(bytes, c.claimedNameLength, 'N', 10);
    const std::string path = Write(bytes);

    QuietReader reader;
    int32_t opened = -1;
    int32_t extracted = -1;
    const Usage usage = Measure([&] {
        opened = reader.Open(path.c_str());
        extracted = reader.Extract(-1, out_.c_str(), 1);
        reader.Close();
    });
    EXPECT_EQ(opened, StatusOk);
    EXPECT_EQ(reader.status, StatusReadError);
    EXPECT_EQ(extracted, StatusReadError);
    EXPECT_THAT(reader.Statuses(),
                ElementsAre(StatusRetryVolume, StatusCannotOpenVolume, StatusReadError));
    EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
    ExpectBounded(usage, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Claims, ClaimTest,
    ::testing::Values(ClaimCase{"MostEntriesNothingBehind", 20, 65535, 0, 0},
                      ClaimCase{"MostEntriesLargestTable", 30, 65535, 0, 0},
                      ClaimCase{"MostEntriesSomeStored", 21, 65535, 100, 0},
                      ClaimCase{"LongestNameCutShort", 20, 1, 0, 32767},
                      ClaimCase{"ManyEntriesLongestNameCutShort", 16, 65535, 3, 32767}),
    [](const ::testing::TestParamInfo<ClaimCase>& info) { return std::string(info.param.name); });

// ---- Limits the archive does hold ------------------------------------------------------------

TEST_F(LimitsTest, MostEntriesAreAllRead) {
    constexpr size_t kCount = 65535;
    std::vector<ArchiveWriterEntry> entries(kCount);
    for (size_t i = 0; i < kCount; ++i) {
        entries[i].name = std::to_string(i);  // (GCC 12 misreads "E" + to_string(i))
        entries[i].name.insert(0, 1, 'E');
        entries[i].dosDate = DosDate(2001, 2, 3);
    }
    entries.back().name = "LAST.TXT";
    entries.back().data = Bytes("the last one");
    ArchiveOptions options;
    options.tableSize = 12;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(BuildHeaderAndDirectory(entries, options, &bytes, &error)) << error;
    const size_t directoryBytes = bytes.size();
    CodedStreamWriter writer(options.tableSize);
    for (const ArchiveWriterEntry& entry : entries) {
        for (uint8_t byte : entry.data) writer.Literal(byte);
        writer.EndEntry(EntryChecksum(entry.data));
    }
    const std::vector<uint8_t> stream = writer.Finish();
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    const std::string path = Write(bytes);

    QuietReader reader;
    ArchiveEntry last;
    int32_t extracted = -1;
    const Usage usage = Measure([&] {
        ASSERT_EQ(reader.Open(path.c_str()), StatusOk);
        ASSERT_EQ(reader.status, StatusOk);
        ASSERT_EQ(reader.GetEntry(static_cast<int32_t>(kCount - 1), &last), StatusOk);
        // Every entry before the last is decoded and passed over.
        extracted = reader.Extract(static_cast<int32_t>(kCount - 1), out_.c_str(), 1);
    });
    EXPECT_EQ(reader.entryCount, static_cast<int32_t>(kCount));
    EXPECT_STREQ(last.name, "LAST.TXT");
    EXPECT_EQ(extracted, StatusOk);
    EXPECT_EQ(reader.nextEntry, static_cast<int32_t>(kCount));
    reader.Close();
    EXPECT_EQ(reader.count, 0);
    EXPECT_THAT(ListTree(out_), ElementsAre("LAST.TXT"));
    EXPECT_EQ(ReadText(out_ + "\\LAST.TXT"), "the last one");
    ExpectBounded(usage, directoryBytes);
}

TEST_F(LimitsTest, LongestTextsAreKeptWhole) {
    ArchiveWriterEntry longest = Entry(std::string(kMaxTextLength, 'N'), Bytes("long named"),
                                       std::string(kMaxTextLength, 'c'));
    const std::vector<uint8_t> bytes =
        archive_test::MakeArchive({longest, Entry("NEXT.TXT", Bytes("after it"))});
    const std::string path = Write(bytes);

    {
        QuietReader reader;
        ASSERT_EQ(reader.Open(path.c_str()), StatusOk);
        ArchiveEntry entry;
        ASSERT_EQ(reader.GetEntry(0, &entry), StatusOk);
        EXPECT_EQ(std::string(entry.name), longest.name);
        EXPECT_EQ(entry.commentLength, static_cast<int32_t>(kMaxTextLength));
        EXPECT_EQ(std::string(entry.comment), longest.comment);
        // Such a name makes no path: refused before anything is created.
        EXPECT_EQ(reader.Extract(0, out_.c_str(), 1), StatusCannotCreateFile);
        EXPECT_THAT(reader.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile));
        EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
        reader.Close();
    }
    // Passing over it decodes its data, and the entry after it comes out right.
    QuietReader again;
    ASSERT_EQ(again.Open(path.c_str()), StatusOk);
    EXPECT_EQ(again.Extract(1, out_.c_str(), 1), StatusOk);
    EXPECT_EQ(ReadText(out_ + "\\NEXT.TXT"), "after it");
    EXPECT_EQ(again.count, 0);
    again.Close();
}

struct SizeCase {
    const char* name;
    uint32_t size;
    std::vector<int32_t> statuses;  // heard during Extract
};

class HugeSizeTest : public LimitsTest, public ::testing::WithParamInterface<SizeCase> {};

// An entry that claims (nearly) 4 GiB over a few bytes of coded data: a size of 2^31 or more
// is bad data at once; the largest count the decoder takes runs out of input within one
// window and fails with the read error. Either way the installed file stays as it was.
TEST_P(HugeSizeTest, FailsCleanlyAndKeepsTheInstalledFile) {
    const SizeCase& c = GetParam();
    std::vector<uint8_t> bytes = Header(1, 20);
    PutRecord(bytes, "BIG.BIN", c.size);
    const size_t directoryBytes = bytes.size();
    bytes.insert(bytes.end(), 64, 0);
    const std::string path = Write(bytes);
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
    ASSERT_TRUE(archive_test::WriteText(out_ + "\\BIG.BIN", "installed"));

    QuietReader reader;
    int32_t extracted = -1;
    const Usage usage = Measure([&] {
        ASSERT_EQ(reader.Open(path.c_str()), StatusOk);
        ASSERT_EQ(reader.status, StatusOk);
        extracted = reader.Extract(0, out_.c_str(), 1);
        reader.Close();
    });
    EXPECT_EQ(extracted, c.statuses.back());
    EXPECT_EQ(reader.Statuses(), c.statuses);
    EXPECT_THAT(ListTree(out_), ElementsAre("BIG.BIN"));
    EXPECT_EQ(ReadText(out_ + "\\BIG.BIN"), "installed");
    ExpectBounded(usage, directoryBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, HugeSizeTest,
    ::testing::Values(SizeCase{"FourGiB", 0xFFFFFFFFu, {StatusBadData, StatusBadData}},
                      SizeCase{"TwoGiB", 0x80000000u, {StatusBadData, StatusBadData}},
                      SizeCase{"LargestCount",
                               0x7FFFFFFFu,
                               {StatusRetryVolume, StatusCannotOpenVolume, StatusReadError,
                                StatusReadError}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// ---- Deep and long paths --------------------------------------------------------------------

std::string Nested(int levels, const std::string& component, const std::string& file) {
    std::string name;
    for (int i = 0; i < levels; ++i) name += component + "\\";
    return name + file;
}

struct PathCase {
    const char* name;
    std::string stored;
    bool fitsPosix;  // a path this platform can hold (else: status 10)
    bool fitsWin32;
};

class LongPathTest : public LimitsTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(LongPathTest, IsWrittenOrRefusedAndNothingLandsOutside) {
    const PathCase& c = GetParam();
#ifdef _WIN32
    const bool fits = c.fitsWin32;
#else
    const bool fits = c.fitsPosix;
#endif
    Write(archive_test::MakeArchive({Entry(c.stored, Bytes("deep"))}));
    archive_test::RecordingReader reader;
    ASSERT_EQ(reader.Open(archive_.c_str()), StatusOk);
    const int32_t result = reader.Extract(0, out_.c_str(), 1);
    reader.Close();
    const std::vector<std::string> tree = ListTree(dir_.path());
    if (fits) {
        EXPECT_EQ(result, StatusOk);
        EXPECT_EQ(ReadText(out_ + "\\" + c.stored), "deep");
    } else {
        EXPECT_EQ(result, StatusCannotCreateFile);
        EXPECT_THAT(reader.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile));
        // At most the directories below the destination were made; no file anywhere.
        for (const std::string& name : tree) {
            if (name == "a.q") continue;
            EXPECT_TRUE(name == "out" || name.rfind("out\\", 0) == 0) << name;
            EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir_ / name)) << name;
        }
    }
    for (const std::string& name : tree) {
        EXPECT_EQ(name.find("~zk"), std::string::npos) << "temporary file left: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, LongPathTest,
    ::testing::Values(
        // 400 characters below the destination: within the 511 of the output path and POSIX's
        // PATH_MAX; beyond Win32's MAX_PATH, which the extended-length form goes past.
        PathCase{"TwoHundredLevels", Nested(200, "D", "F.TXT"), true, true},
        // Beyond the output path's 511 characters: refused before any directory is made.
        PathCase{"ThreeHundredLevels", Nested(300, "D", "F.TXT"), false, false},
        // One component longer than any file system takes (255).
        PathCase{"ComponentTooLong", "SUB\\" + std::string(300, 'N'), false, false},
        PathCase{"DirectoryTooLong", std::string(300, 'D') + "\\F.TXT", false, false},
        // Components of legal length that add up beyond MAX_PATH.
        PathCase{"LongComponents", Nested(2, std::string(150, 'D'), "F.TXT"), true, true}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

}  // namespace
