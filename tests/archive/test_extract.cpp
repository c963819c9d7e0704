// Extraction to files: passing over, going back, the destination joins, dates, and what is
// left on disk when an entry fails or its name is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>

#include "archive/reader.h"
#include "archive_test_support.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "writer/writer.h"

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using archive_test::MakeArchive;
using archive_test::MakeArchiveWithBrokenChecksum;
using archive_test::ReadText;
using archive_test::RecordingReader;
using archive_test::WriteText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

std::string Content(int i) {
    return "entry " + std::to_string(i) + std::string(100 + i, 'x');
}

std::vector<ArchiveWriterEntry> FiveEntries() {
    std::vector<ArchiveWriterEntry> entries;
    for (int i = 0; i < 5; ++i) {
        std::string name = "E";  // built in steps: GCC 12 misreads "E" + to_string(i)
        name += std::to_string(i);
        name += ".TXT";
        entries.push_back(Entry(name, Bytes(Content(i))));
    }
    return entries;
}

// Three entries of which the second carries a wrong checksum.
std::vector<uint8_t> BrokenSecond() {
    return MakeArchiveWithBrokenChecksum(
        {Entry("E0.TXT", Bytes("good first")), Entry("E1.TXT", Bytes("broken second")),
         Entry("E2.TXT", Bytes("good third"))},
        1);
}

class ExtractTest : public ::testing::Test {
  protected:
    // Writes the archive and opens the reader on it.
    void Open(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(test_support::WriteBytes(archive_, bytes));
        ASSERT_EQ(reader_.Open(archive_.c_str()), StatusOk);
        ASSERT_EQ(reader_.status, StatusOk);
        reader_.events.clear();
    }
    void TearDown() override { reader_.Close(); }

    test_support::TempDir dir_;
    std::string archive_ = dir_ / "a.q";
    std::string out_ = dir_ / "out";
    RecordingReader reader_;
};

TEST_F(ExtractTest, PassesOverEarlierEntriesAndRefusesToGoBack) {
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Extract(2, out_.c_str(), 1), StatusOk);
    EXPECT_THAT(reader_.AllActivities(), ElementsAre("2:E0.TXT", "2:E1.TXT", "1:E2.TXT"));
    EXPECT_THAT(ListTree(out_), ElementsAre("E2.TXT"));
    EXPECT_EQ(ReadText(out_ + "\\E2.TXT"), Content(2));
    EXPECT_EQ(reader_.nextEntry, 3);

    reader_.events.clear();
    EXPECT_EQ(reader_.Extract(1, out_.c_str(), 1), StatusBadIndex);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusBadIndex));
    EXPECT_EQ(reader_.nextEntry, 3);

    reader_.events.clear();
    EXPECT_EQ(reader_.Extract(3, out_.c_str(), 1), StatusOk);
    EXPECT_THAT(reader_.AllActivities(), ElementsAre("1:E3.TXT"));
    EXPECT_THAT(ListTree(out_), ElementsAre("E2.TXT", "E3.TXT"));
    EXPECT_EQ(ReadText(out_ + "\\E3.TXT"), Content(3));
}

TEST_F(ExtractTest, RefusesIndexesOutOfRange) {
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Extract(5, out_.c_str(), 1), StatusNoMoreEntries);
    EXPECT_EQ(reader_.Extract(6, out_.c_str(), 1), StatusBadIndex);
    EXPECT_EQ(reader_.Extract(-2, out_.c_str(), 1), StatusBadIndex);
    EXPECT_THAT(reader_.Statuses(),
                ElementsAre(StatusNoMoreEntries, StatusBadIndex, StatusBadIndex));
    EXPECT_EQ(reader_.nextEntry, 0);
    EXPECT_FALSE(test_support::Exists(out_));
}

TEST_F(ExtractTest, MinusOneWritesEveryRemainingEntryInOrder) {
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Extract(-1, out_.c_str(), 1), StatusOk);
    EXPECT_THAT(reader_.Activities(ActivityWrite),
                ElementsAre("E0.TXT", "E1.TXT", "E2.TXT", "E3.TXT", "E4.TXT"));
    EXPECT_THAT(reader_.Activities(ActivitySkip), IsEmpty());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ReadText(out_ + "\\E" + std::to_string(i) + ".TXT"), Content(i));
    }
    EXPECT_EQ(reader_.nextEntry, 5);

    reader_.events.clear();
    EXPECT_EQ(reader_.Extract(-1, out_.c_str(), 1), StatusOk);  // nothing left
    EXPECT_THAT(reader_.events, IsEmpty());
}

TEST_F(ExtractTest, TestDecodesEverythingAndWritesNothing) {
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Test(-1), StatusOk);
    EXPECT_THAT(reader_.Activities(ActivitySkip),
                ElementsAre("E0.TXT", "E1.TXT", "E2.TXT", "E3.TXT", "E4.TXT"));
    EXPECT_THAT(reader_.Activities(ActivityWrite), IsEmpty());
    EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
}

struct JoinCase {
    const char* destinationSuffix;  // appended to the temporary directory
    const char* storedName;
    int32_t useStoredPath;
    const char* expected;  // relative to the temporary directory
};

class DestinationTest : public ExtractTest, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(DestinationTest, PlacesTheEntryBelowTheDestination) {
    const JoinCase& c = GetParam();
    Open(MakeArchive({Entry(c.storedName, Bytes("payload"))}));
    const std::string destination = dir_.path() + c.destinationSuffix;
    EXPECT_EQ(reader_.Extract(0, destination.c_str(), c.useStoredPath), StatusOk);
    EXPECT_EQ(ReadText(dir_ / c.expected), "payload");
    EXPECT_THAT(reader_.Statuses(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Joins, DestinationTest,
    ::testing::Values(JoinCase{"\\OUT", "\\SUB\\F.TXT", 1, "OUT\\SUB\\F.TXT"},
                      JoinCase{"\\OUT\\", "\\SUB\\F.TXT", 1, "OUT\\SUB\\F.TXT"},
                      JoinCase{"\\OUT", "\\SUB\\F.TXT", 0, "OUT\\F.TXT"},
                      JoinCase{"\\OUT\\", "SUB\\DEEP\\F.TXT", 1, "OUT\\SUB\\DEEP\\F.TXT"},
                      JoinCase{"", "F.TXT", 1, "F.TXT"}));

TEST_F(ExtractTest, StoredDateBecomesTheLocalLastWriteTime) {
    ArchiveWriterEntry entry = Entry("DATED.TXT", Bytes("dated"));
    entry.dosDate = DosDate(1995, 10, 11);
    entry.dosTime = DosTime(9, 50, 0);
    EXPECT_EQ(entry.dosDate, 0x1F4B);
    EXPECT_EQ(entry.dosTime, 0x4E40);
    Open(MakeArchive({entry}));
    ASSERT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusOk);
    EXPECT_THAT(archive_test::LocalWriteTime(out_ + "\\DATED.TXT"),
                ElementsAre(1995, 10, 11, 9, 50, 0));
}

TEST_F(ExtractTest, ExistingFileIsReplaced) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
    ASSERT_TRUE(WriteText(out_ + "\\E0.TXT", "old contents, longer than the new ones......."));
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusOk);
    EXPECT_EQ(ReadText(out_ + "\\E0.TXT"), Content(0));
    EXPECT_THAT(ListTree(out_), ElementsAre("E0.TXT"));  // no temporary file left
}

TEST_F(ExtractTest, ChecksumMismatchWithMinusOne) {
    Open(BrokenSecond());
    EXPECT_EQ(reader_.Extract(-1, out_.c_str(), 1), StatusChecksumMismatch);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusChecksumMismatch, StatusChecksumMismatch,
                                                StatusChecksumMismatch));
    EXPECT_THAT(ListTree(out_), ElementsAre("E0.TXT"));
    EXPECT_EQ(ReadText(out_ + "\\E0.TXT"), "good first");
    EXPECT_EQ(reader_.nextEntry, 2);
}

TEST_F(ExtractTest, ChecksumMismatchKeepsTheExistingFile) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
    ASSERT_TRUE(WriteText(out_ + "\\E1.TXT", "the installed version"));
    Open(BrokenSecond());
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusOk);
    EXPECT_EQ(reader_.Extract(1, out_.c_str(), 1), StatusChecksumMismatch);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusChecksumMismatch, StatusChecksumMismatch));
    EXPECT_EQ(ReadText(out_ + "\\E1.TXT"), "the installed version");
    EXPECT_THAT(ListTree(out_), ElementsAre("E0.TXT", "E1.TXT"));
}

TEST_F(ExtractTest, PassedOverEntryWithBadChecksumStopsTheWantedOne) {
    Open(BrokenSecond());
    EXPECT_EQ(reader_.Extract(2, out_.c_str(), 1), StatusChecksumMismatch);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusChecksumMismatch, StatusChecksumMismatch));
    EXPECT_FALSE(test_support::Exists(out_ + "\\E2.TXT"));
}

TEST_F(ExtractTest, TestFindsTheBrokenChecksum) {
    Open(BrokenSecond());
    EXPECT_EQ(reader_.Test(-1), StatusChecksumMismatch);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusChecksumMismatch, StatusChecksumMismatch,
                                                StatusChecksumMismatch));
    EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
}

bool FailEveryWrite(platform::FileHandle, uint32_t) {
    return true;
}

struct WriteFailureCase {
    size_t size;                    // with a window of 2^10 bytes
    std::vector<int32_t> statuses;  // from the flush, then from Extract
};

class WriteFailureTest : public ExtractTest,
                         public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteFailureTest, ShortWriteKeepsTheExistingFile) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
    ASSERT_TRUE(WriteText(out_ + "\\BIG.BIN", "installed"));
    ArchiveOptions options;
    options.tableSize = 10;
    Open(MakeArchive({Entry("BIG.BIN", test_support::PatternBytes(GetParam().size, 5))}, options));
    platform::seams::failWrite = FailEveryWrite;
    const int32_t result = reader_.Extract(0, out_.c_str(), 1);
    platform::seams::failWrite = nullptr;
    EXPECT_EQ(result, GetParam().statuses.back());
    EXPECT_EQ(reader_.Statuses(), GetParam().statuses);
    // The flush names the entry; Extract's repetition carries no data.
    const auto told = std::find_if(reader_.events.begin(), reader_.events.end(),
                                   [](const auto& event) { return event.kind == 'S'; });
    ASSERT_NE(told, reader_.events.end());
    EXPECT_EQ(told->text, "BIG.BIN");
    EXPECT_EQ(ReadText(out_ + "\\BIG.BIN"), "installed");
    EXPECT_THAT(ListTree(out_), ElementsAre("BIG.BIN"));
}

// A short entry is written by the final flush alone (13, then 13); a longer one meets the
// failure at a flush inside the entry (13, then 8).
INSTANTIATE_TEST_SUITE_P(
    Writes, WriteFailureTest,
    ::testing::Values(WriteFailureCase{500, {StatusWriteFailed, StatusWriteFailed}},
                      WriteFailureCase{5000, {StatusWriteFailed, StatusOutputFailed}}));

struct CancelCase {
    int32_t cancelAt;  // progress call answered 0
    bool existing;     // a file is already at the target
};

class CancelTest : public ExtractTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, CancelledEntryLeavesNothingNewBehind) {
    if (GetParam().existing) {
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
        ASSERT_TRUE(WriteText(out_ + "\\E0.TXT", "keep me"));
    }
    Open(MakeArchive(FiveEntries()));
    reader_.cancelAtProgress = GetParam().cancelAt;
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusCancelled);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusCancelled));  // from Extract only
    if (GetParam().existing) {
        EXPECT_THAT(ListTree(out_), ElementsAre("E0.TXT"));
        EXPECT_EQ(ReadText(out_ + "\\E0.TXT"), "keep me");
    } else {
        EXPECT_THAT(ListTree(out_), IsEmpty());
    }
}

// The first call comes before any symbol; the last after the checksum matched.
INSTANTIATE_TEST_SUITE_P(Cancels, CancelTest,
                         ::testing::Values(CancelCase{0, false}, CancelCase{0, true},
                                           CancelCase{1, false}, CancelCase{1, true}));

TEST_F(ExtractTest, ReadOnlyTargetIsRefusedBeforeDecoding) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
    const std::string target = out_ + "\\E0.TXT";
    ASSERT_TRUE(WriteText(target, "read only"));
    fs::permissions(test_support::Native(target),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusCannotCreateFile);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile));
    EXPECT_EQ(reader_.ProgressCount(), 0u);  // nothing decoded
    EXPECT_EQ(ReadText(target), "read only");
    EXPECT_THAT(ListTree(out_), ElementsAre("E0.TXT"));
    EXPECT_EQ(reader_.nextEntry, 1);
}

TEST_F(ExtractTest, DirectoryAtTheTargetIsRefused) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_ + "\\E0.TXT"));
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusCannotCreateFile);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile));
    EXPECT_THAT(ListTree(out_), ElementsAre("E0.TXT"));
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(out_ + "\\E0.TXT"));
}

TEST_F(ExtractTest, PathTooLongForItsBufferIsRefused) {
    const std::string name =
        std::string(200, 'A') + "\\" + std::string(200, 'B') + "\\" + std::string(120, 'C');
    Open(MakeArchive({Entry(name, Bytes("x"))}));
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusCannotCreateFile);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile));
    EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
}

TEST_F(ExtractTest, NoDestinationIsRefused) {
    Open(MakeArchive(FiveEntries()));
    EXPECT_EQ(reader_.Extract(0, nullptr, 1), StatusCannotCreateFile);
    EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
}

struct HostileCase {
    std::string name;
    int32_t useStoredPath;
};

class HostileNameTest : public ExtractTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNameTest, IsRefusedAndNothingIsCreated) {
    Open(MakeArchive({Entry(GetParam().name, Bytes("should not be written"))}));
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), GetParam().useStoredPath), StatusCannotCreateFile);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile));
    EXPECT_EQ(reader_.ProgressCount(), 0u);
    EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    ::testing::Values(HostileCase{"..\\EVIL.TXT", 1}, HostileCase{"SUB\\..\\..\\EVIL.TXT", 1},
                      HostileCase{"..", 0}, HostileCase{"A B\\..\\..\\EVIL.TXT", 0},
                      HostileCase{"C:EVIL.TXT", 1}, HostileCase{"C:\\EVIL.TXT", 1},
                      HostileCase{"\\\\SERVER\\SHARE\\EVIL.TXT", 1},
                      HostileCase{"\\\\?\\C:\\EVIL.TXT", 1}, HostileCase{"\\\\.\\EVIL.TXT", 1},
                      HostileCase{"SUB\\\\EVIL.TXT", 1}, HostileCase{"SUB/../../EVIL.TXT", 1},
                      HostileCase{"/EVIL.TXT", 1}, HostileCase{"EVIL.TXT:STREAM", 1},
                      HostileCase{"SUB\\", 1}, HostileCase{"", 1}, HostileCase{".", 1},
                      HostileCase{std::string("OK.TXT\0..\\EVIL", 14), 1}
#ifdef _WIN32
                      ,
                      HostileCase{"CON", 1}, HostileCase{"SUB\\aux.txt", 1},
                      HostileCase{"TRAIL.", 1}, HostileCase{"TRAIL ", 1}, HostileCase{"A?B", 1}
#endif
                      ));

// The saved fuzz input tests/fuzz/regressions/archive/dotdot-name is made here: one entry
// named ..\X whose data decode, from our writer, so that its replay gets past the opening and
// the decoder's set-up to the refusal of the name.
std::vector<uint8_t> DotDotNameInput() {
    ArchiveWriterEntry entry = Entry("..\\X", Bytes("new"));
    entry.dosDate = DosDate(1995, 10, 11);
    entry.dosTime = DosTime(9, 50, 0);
    return MakeArchive({entry});
}

std::vector<uint8_t> SavedDotDotNameInput() {
    std::vector<uint8_t> saved;
    EXPECT_TRUE(test_support::ReadBytes(ZK_FUZZ_REGRESSIONS "/archive/dotdot-name", saved));
    return saved;
}

TEST_F(ExtractTest, TheSavedDotDotNameInputIsMadeByTheWriter) {
    EXPECT_EQ(SavedDotDotNameInput(), DotDotNameInput());
}

TEST_F(ExtractTest, TheSavedDotDotNameInputDecodes) {
    Open(SavedDotDotNameInput());
    EXPECT_EQ(reader_.Test(-1), StatusOk);
    EXPECT_THAT(reader_.Statuses(), IsEmpty());
}

TEST_F(ExtractTest, TheSavedDotDotNameInputReachesTheRefusal) {
    Open(SavedDotDotNameInput());
    EXPECT_EQ(reader_.Extract(-1, out_.c_str(), 1), StatusCannotCreateFile);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile,
                                                StatusCannotCreateFile));
    EXPECT_EQ(reader_.ProgressCount(), 0u);
    EXPECT_THAT(ListTree(dir_.path()), ElementsAre("a.q"));
}

#ifndef _WIN32
// A symbolic link already in the destination could lead the file outside it.
class PlantedLinkTest : public ExtractTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_ + "\\SUB"));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(outside_));
        ASSERT_TRUE(WriteText(outside_ + "\\FILE.TXT", "outside"));
        fs::create_directory_symlink(test_support::Native(outside_),
                                     test_support::Native(out_ + "\\SUB\\LINK"));
        fs::create_symlink(test_support::Native(outside_ + "\\FILE.TXT"),
                           test_support::Native(out_ + "\\FILE.TXT"));
    }
    std::string outside_ = dir_ / "outside";
};

TEST_F(PlantedLinkTest, LinkAlongThePathIsRefused) {
    Open(MakeArchive({Entry("SUB\\LINK\\NEW\\EVIL.TXT", Bytes("evil"))}));
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusCannotCreateFile);
    EXPECT_THAT(reader_.Statuses(), ElementsAre(StatusCannotCreateFile, StatusCannotCreateFile));
    EXPECT_THAT(ListTree(outside_), ElementsAre("FILE.TXT"));
}

TEST_F(PlantedLinkTest, LinkAtTheTargetIsRefused) {
    Open(MakeArchive({Entry("FILE.TXT", Bytes("evil"))}));
    EXPECT_EQ(reader_.Extract(0, out_.c_str(), 1), StatusCannotCreateFile);
    EXPECT_EQ(ReadText(outside_ + "\\FILE.TXT"), "outside");
    EXPECT_EQ(fs::symlink_status(test_support::Native(out_ + "\\FILE.TXT")).type(),
              fs::file_type::symlink);
}
#endif

}  // namespace
