// Faults met part way through an extraction: the disk filling up after some writes went
// through, the archive's volume failing after some reads, a target that cannot be replaced, a
// temporary file that cannot be renamed into place. Each fails the entry with its status, and
// nothing is lost: the entries before it are in place, the file it was to replace is as it
// was, and no temporary file is left.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/reader.h"
#include "archive_test_support.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "writer/writer.h"

#ifdef _WIN32
#include <windows.h>
#endif

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using archive_test::MakeArchive;
using archive_test::ReadText;
using archive_test::RecordingReader;
using archive_test::WriteText;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The seams count their calls and fail the one with the number failAt (from 1), and every
// later one, as a full disk or a failing volume would.
int gCalls = 0;
int gFailAt = 0;

bool CountAndFail() {
    ++gCalls;
    return gFailAt > 0 && gCalls >= gFailAt;
}
bool WriteSeam(platform::FileHandle, uint32_t) {
    return CountAndFail();
}
bool ReadSeam(platform::FileHandle) {
    return CountAndFail();
}
bool ReplaceSeam(const char*, const char*) {
    return CountAndFail();
}

// Sets a seam for the life of the object.
template <typename Seam>
class SeamScope {
  public:
    SeamScope(Seam* seam, Seam value, int failAt) : seam_(seam) {
        gCalls = 0;
        gFailAt = failAt;
        *seam_ = value;
    }
    ~SeamScope() { *seam_ = nullptr; }
    SeamScope(const SeamScope&) = delete;
    SeamScope& operator=(const SeamScope&) = delete;

  private:
    Seam* seam_;
};

constexpr const char* kFirst = "first, new";
constexpr const char* kInstalled = "installed";

class FaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
        ASSERT_TRUE(WriteText(out_ + "\\BIG.BIN", kInstalled));
    }
    // FIRST.TXT, then BIG.BIN of size bytes that do not compress, in a window of 2^10 bytes:
    // BIG.BIN is written by one flush for every 765 bytes and a last one.
    void WriteArchive(size_t size) {
        ArchiveOptions options;
        options.tableSize = 10;
        ASSERT_TRUE(test_support::WriteBytes(
            archive_, MakeArchive({Entry("FIRST.TXT", Bytes(kFirst)),
                                   Entry("BIG.BIN", test_support::PatternBytes(size, 9))},
                                  options)));
    }
    // Extracts every entry with a fresh reader; answers the result.
    int32_t ExtractAll(RecordingReader& reader) {
        EXPECT_EQ(reader.Open(archive_.c_str()), StatusOk);
        EXPECT_EQ(reader.status, StatusOk);
        const int32_t result = reader.Extract(-1, out_.c_str(), 1);
        reader.Close();
        return result;
    }
    // The writes of an extraction of everything without a fault (into another directory).
    int CountWrites() {
        SeamScope<bool (*)(platform::FileHandle, uint32_t)> scope(&platform::seams::failWrite,
                                                                  WriteSeam, 0);
        RecordingReader reader;
        EXPECT_EQ(reader.Open(archive_.c_str()), StatusOk);
        EXPECT_EQ(reader.Extract(-1, (dir_ / "count").c_str(), 1), StatusOk);
        reader.Close();
        return gCalls;
    }
    // FIRST.TXT is in place, BIG.BIN as installed, and nothing else is there.
    void ExpectNothingLost() {
        EXPECT_THAT(ListTree(out_), ElementsAre("BIG.BIN", "FIRST.TXT"));
        EXPECT_EQ(ReadText(out_ + "\\FIRST.TXT"), kFirst);
        EXPECT_EQ(ReadText(out_ + "\\BIG.BIN"), kInstalled);
    }

    test_support::TempDir dir_;
    std::string archive_ = dir_ / "a.q";
    std::string out_ = dir_ / "out";
};

struct DiskFullCase {
    const char* name;
    bool atTheLastWrite;  // else at the second write of BIG.BIN
    int32_t code;         // what Extract gives
};

class DiskFullTest : public FaultTest, public ::testing::WithParamInterface<DiskFullCase> {};

// The disk fills up after FIRST.TXT and part of BIG.BIN were written: a failure in the
// middle of the entry is told as 13 by the flush and ends the entry with 8; a failure at its
// last flush ends it with 13.
TEST_P(DiskFullTest, FailsTheEntryAndKeepsWhatWasThere) {
    WriteArchive(20000);
    const int writes = CountWrites();
    ASSERT_GT(writes, 4);  // FIRST.TXT: one; BIG.BIN: several

    SeamScope<bool (*)(platform::FileHandle, uint32_t)> scope(
        &platform::seams::failWrite, WriteSeam, GetParam().atTheLastWrite ? writes : 3);
    RecordingReader reader;
    EXPECT_EQ(ExtractAll(reader), GetParam().code);
    // The flush, then Extract for the entry, then Extract for all entries.
    EXPECT_THAT(reader.Statuses(),
                ElementsAre(StatusWriteFailed, GetParam().code, GetParam().code));
    ExpectNothingLost();
}

INSTANTIATE_TEST_SUITE_P(Writes, DiskFullTest,
                         ::testing::Values(DiskFullCase{"InTheMiddle", false, StatusOutputFailed},
                                           DiskFullCase{"AtTheEnd", true, StatusWriteFailed}),
                         [](const ::testing::TestParamInfo<DiskFullCase>& info) {
                             return std::string(info.param.name);
                         });

// The volume fails to read after the first blocks: the stream tells 7, and the entry being
// written ends with 7 at its next flush point.
TEST_F(FaultTest, AVolumeThatFailsPartWayKeepsWhatWasThere) {
    WriteArchive(100000);  // some 100 KB of coded data, read in blocks of 16 KiB
    SeamScope<bool (*)(platform::FileHandle)> scope(&platform::seams::failRead, ReadSeam, 3);
    RecordingReader reader;
    EXPECT_EQ(ExtractAll(reader), StatusReadError);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusReadError, StatusReadError, StatusReadError));
    EXPECT_GE(gCalls, 3);
    ExpectNothingLost();
}

// Something in the way of the target: each is refused with 10 and left as it was.
struct BlockedCase {
    const char* name;
    std::string stored;
    std::vector<std::string> before;  // the tree below the destination before and after
};

class BlockedTargetTest : public FaultTest, public ::testing::WithParamInterface<BlockedCase> {};

TEST_P(BlockedTargetTest, IsRefusedAndLeftAlone) {
    ASSERT_TRUE(WriteText(out_ + "\\SUB", "a file where a directory should be"));
    ArchiveOptions options;
    options.tableSize = 12;
    ASSERT_TRUE(test_support::WriteBytes(
        archive_, MakeArchive({Entry(GetParam().stored, Bytes("new"))}, options)));
    RecordingReader reader;
    EXPECT_EQ(ExtractAll(reader), StatusCannotCreateFile);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile,
                                               StatusCannotCreateFile));
    EXPECT_THAT(ListTree(out_), ElementsAreArray(GetParam().before));
    EXPECT_EQ(ReadText(out_ + "\\SUB"), "a file where a directory should be");
    EXPECT_EQ(ReadText(out_ + "\\BIG.BIN"), kInstalled);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, BlockedTargetTest,
    ::testing::Values(BlockedCase{"FileInThePath", "SUB\\F.TXT", {"BIG.BIN", "SUB"}},
                      BlockedCase{"FileDeeperInThePath", "SUB\\DEEPER\\F.TXT", {"BIG.BIN", "SUB"}}),
    [](const ::testing::TestParamInfo<BlockedCase>& info) { return std::string(info.param.name); });

// The temporary file of BIG.BIN, fully written and checked, cannot be renamed over the
// installed file: the entry fails with 10, the temporary file goes, and the installed file
// stays.
TEST_F(FaultTest, ARenameThatFailsAtTheCommitKeepsWhatWasThere) {
    WriteArchive(5000);
    SeamScope<bool (*)(const char*, const char*)> scope(&platform::seams::failReplace, ReplaceSeam,
                                                        2);
    RecordingReader reader;
    EXPECT_EQ(ExtractAll(reader), StatusCannotCreateFile);
    EXPECT_EQ(gCalls, 2);  // FIRST.TXT's rename went through, BIG.BIN's was refused
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile,
                                               StatusCannotCreateFile));
    ExpectNothingLost();
}

#ifdef _WIN32
// Another program holds the installed file open without sharing: the new data are decoded
// into the temporary file, which cannot replace it; the entry fails with 10, the temporary
// file goes, and the installed file stays.
TEST_F(FaultTest, AFileHeldOpenWithoutSharingIsNotReplaced) {
    WriteArchive(5000);
    const std::string target = out_ + "\\BIG.BIN";
    HANDLE held = ::CreateFileA(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RecordingReader reader;
    const int32_t result = ExtractAll(reader);
    ::CloseHandle(held);
    EXPECT_EQ(result, StatusCannotCreateFile);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile,
                                               StatusCannotCreateFile));
    ExpectNothingLost();
}
#endif

}  // namespace
