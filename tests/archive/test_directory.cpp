// Opening an archive: the header and directory, every failure of the opening with its
// notifications, GetEntry, Close, and the one-active-reader rule.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "archive/reader.h"
#include "archive_test_support.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "writer/writer.h"

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::MakeArchive;
using archive_test::RecordingReader;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class DirectoryTest : public ::testing::Test {
  protected:
    // Writes bytes as the archive a.q and answers its path.
    std::string Archive(const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(test_support::WriteBytes(path_, bytes));
        return path_;
    }
    std::vector<uint8_t> TwoEntries() {
        return MakeArchive({Entry("ONE.TXT", Bytes("first"), "a comment"),
                            Entry("SUB\\TWO.TXT", Bytes("second entry"))});
    }

    test_support::TempDir dir_;
    std::string path_ = dir_ / "a.q";
};

TEST_F(DirectoryTest, OpensHeaderAndDirectory) {
    ArchiveOptions options;
    options.tableSize = 15;
    const std::string path = Archive(MakeArchive({Entry("ONE.TXT", Bytes("first"), "a comment"),
                                                  Entry("SUB\\TWO.TXT", Bytes("second entry"))},
                                                 options));
    RecordingReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), StatusOk);
    EXPECT_EQ(reader.status, StatusOk);
    EXPECT_EQ(ActiveReader, &reader);
    EXPECT_EQ(reader.majorVersion, 0);
    EXPECT_EQ(reader.minorVersion, 97);
    EXPECT_EQ(reader.entryCount, 2);
    EXPECT_EQ(reader.tableSize, 15);
    EXPECT_EQ(reader.nextEntry, 0);

    ArchiveEntry record;
    ASSERT_EQ(reader.GetEntry(1, &record), StatusOk);
    EXPECT_STREQ(record.name, "SUB\\TWO.TXT");
    EXPECT_EQ(record.name, reader.entries[1].name);  // shared with the directory
    EXPECT_STREQ(record.comment, "");
    EXPECT_EQ(record.commentLength, 0);
    EXPECT_EQ(record.size, 12u);
    EXPECT_EQ(record.dosDate, DosDate(2001, 2, 3));
    EXPECT_EQ(record.dosTime, DosTime(4, 5, 6));
    ASSERT_EQ(reader.GetEntry(0, &record), StatusOk);
    EXPECT_STREQ(record.comment, "a comment");
    EXPECT_EQ(record.commentLength, 9);
    EXPECT_THAT(reader.Statuses(), IsEmpty());

    reader.Close();
    EXPECT_THAT(reader.AllActivities(), ElementsAre("3:a.q", "0:a.q", "4:a.q"));
    EXPECT_EQ(ActiveReader, &reader);  // stays active until destroyed
}

struct VersionCase {
    uint8_t major;
    uint8_t minor;
    int32_t status;
};

class VersionTest : public DirectoryTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionTest, AcceptsOrRejects) {
    ArchiveOptions options;
    options.majorVersion = GetParam().major;
    options.minorVersion = GetParam().minor;
    options.flags = 0xFF;  // never interpreted
    const std::string path = Archive(MakeArchive({Entry("A", Bytes("x"))}, options));
    RecordingReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), GetParam().status);
    EXPECT_EQ(reader.status, GetParam().status);
    EXPECT_EQ(reader.majorVersion, GetParam().major);
    EXPECT_EQ(reader.minorVersion, GetParam().minor);
    if (GetParam().status == StatusOk) {
        EXPECT_THAT(reader.Statuses(), IsEmpty());
        reader.Close();
    } else {
        EXPECT_THAT(reader.Statuses(), ElementsAre(StatusBadVersion));
        ArchiveEntry record;
        EXPECT_EQ(reader.GetEntry(0, &record), StatusBadVersion);
        EXPECT_EQ(reader.Extract(0, dir_.path().c_str(), 1), StatusBadVersion);
        EXPECT_THAT(reader.Statuses(), ElementsAre(StatusBadVersion));  // nothing told again
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, VersionTest,
    ::testing::Values(VersionCase{0, 97, StatusOk}, VersionCase{0, 5, StatusOk},
                      VersionCase{1, 89, StatusBadVersion}, VersionCase{1, 90, StatusOk},
                      VersionCase{2, 95, StatusOk}, VersionCase{255, 0, StatusBadVersion}));

TEST_F(DirectoryTest, ReadsBothTextLengthForms) {
    ArchiveWriterEntry shortForm = Entry(std::string(127, 'N'), Bytes("a"));
    ArchiveWriterEntry longForm = Entry("FIVE!", Bytes("b"), "");
    longForm.longLengthForm = true;
    ArchiveWriterEntry longest = Entry("L", Bytes("c"), std::string(32767, 'C'));
    const std::vector<uint8_t> bytes = MakeArchive({shortForm, longForm, longest});

    // The length bytes as written: 0x7F; 0x80 0x05; 0xFF 0xFF.
    ASSERT_GT(bytes.size(), 8u + 1 + 127 + 1 + 8 + 2 + 5 + 2 + 8 + 1 + 1 + 2);
    EXPECT_EQ(bytes[8], 0x7F);
    const size_t second = 8 + 1 + 127 + 1 + 8;
    EXPECT_EQ(bytes[second], 0x80);
    EXPECT_EQ(bytes[second + 1], 0x05);
    const size_t third = second + 2 + 5 + 2 + 8;
    EXPECT_EQ(bytes[third + 2], 0xFF);  // after the name's length byte and the name "L"
    EXPECT_EQ(bytes[third + 3], 0xFF);

    RecordingReader reader;
    ASSERT_EQ(reader.Open(Archive(bytes).c_str()), StatusOk);
    ASSERT_EQ(reader.status, StatusOk);
    EXPECT_EQ(std::strlen(reader.entries[0].name), 127u);
    EXPECT_STREQ(reader.entries[1].name, "FIVE!");
    EXPECT_EQ(reader.entries[1].commentLength, 0);
    EXPECT_EQ(reader.entries[2].commentLength, 32767);
    EXPECT_EQ(std::strlen(reader.entries[2].comment), 32767u);
    EXPECT_EQ(reader.entries[2].size, 1u);
    reader.Close();
}

TEST_F(DirectoryTest, EmptyArchiveOpens) {
    RecordingReader reader;
    ASSERT_EQ(reader.Open(Archive(MakeArchive({})).c_str()), StatusOk);
    EXPECT_EQ(reader.status, StatusOk);
    EXPECT_EQ(reader.entryCount, 0);
    ArchiveEntry record;
    EXPECT_EQ(reader.GetEntry(0, &record), StatusNoMoreEntries);
    EXPECT_EQ(reader.Extract(-1, dir_.path().c_str(), 1), StatusOk);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusNoMoreEntries));
    reader.Close();
}

TEST_F(DirectoryTest, GetEntryRefusesBadIndexes) {
    RecordingReader reader;
    ASSERT_EQ(reader.Open(Archive(TwoEntries()).c_str()), StatusOk);
    ArchiveEntry record;
    record.size = 77;
    EXPECT_EQ(reader.GetEntry(2, &record), StatusNoMoreEntries);
    EXPECT_EQ(reader.GetEntry(3, &record), StatusBadIndex);
    EXPECT_EQ(reader.GetEntry(-1, &record), StatusBadIndex);
    EXPECT_EQ(record.size, 77u);
    EXPECT_THAT(reader.Statuses(),
                ElementsAre(StatusNoMoreEntries, StatusBadIndex, StatusBadIndex));
    reader.Close();
}

TEST_F(DirectoryTest, NotZkIsBadDataWhateverFollows) {
    std::vector<uint8_t> bytes = TwoEntries();
    bytes[1] = 'X';
    bytes[2] = 1;  // a version that would be rejected is never looked at
    bytes[3] = 0;
    RecordingReader reader;
    EXPECT_EQ(reader.Open(Archive(bytes).c_str()), StatusBadData);
    EXPECT_EQ(reader.status, StatusBadData);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusBadData));
    // The failed opening released its input: the volume is closed at once.
    EXPECT_THAT(reader.AllActivities(), ElementsAre("3:a.q", "0:a.q", "4:a.q"));
    reader.Close();  // safe, and tells nothing more
    reader.Close();
    EXPECT_EQ(reader.AllActivities().size(), 3u);
}

TEST_F(DirectoryTest, MissingArchiveAsksOnceThenFails) {
    RecordingReader reader;
    EXPECT_EQ(reader.Open(path_.c_str()), StatusCannotOpenVolume);
    EXPECT_EQ(reader.status, StatusCannotOpenVolume);
    ASSERT_EQ(reader.Statuses(), std::vector<int32_t>({StatusRetryVolume, StatusCannotOpenVolume}));
    for (const auto& event : reader.events) {
        if (event.kind == 'S') {
            EXPECT_EQ(event.text, path_);  // the full path
        }
    }
    EXPECT_EQ(ActiveReader, &reader);
}

TEST_F(DirectoryTest, RetryAnswerTriesTheSamePathAgain) {
    RecordingReader reader;
    reader.retryAnswers = 2;
    EXPECT_EQ(reader.Open(path_.c_str()), StatusCannotOpenVolume);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusRetryVolume, StatusRetryVolume,
                                               StatusRetryVolume, StatusCannotOpenVolume));
}

TEST_F(DirectoryTest, DefaultReaderDeclinesTheRetryQuestion) {
    ArchiveReader reader;
    EXPECT_EQ(reader.Open(path_.c_str()), StatusCannotOpenVolume);
    EXPECT_EQ(reader.status, StatusCannotOpenVolume);
}

TEST_F(DirectoryTest, PathOf256CharactersFailsBeforeAnythingIsOpened) {
    const std::string longPath =
        dir_.path() + "\\" + std::string(256 - dir_.path().size() - 1, 'L');
    ASSERT_EQ(longPath.size(), 256u);
    RecordingReader reader;
    EXPECT_EQ(reader.Open(longPath.c_str()), StatusNoMemory);
    EXPECT_EQ(reader.status, StatusNoMemory);
    EXPECT_EQ(reader.Statuses(), std::vector<int32_t>{StatusNoMemory});
    EXPECT_THAT(reader.Activities(ActivityOpenVolume), IsEmpty());
}

bool AlwaysFailRead(platform::FileHandle) {
    return true;
}

TEST_F(DirectoryTest, FirstVolumeThatCannotBeReadFails) {
    const std::string path = Archive(TwoEntries());
    platform::seams::failRead = AlwaysFailRead;
    RecordingReader reader;
    const int32_t result = reader.Open(path.c_str());
    platform::seams::failRead = nullptr;
    EXPECT_EQ(result, StatusReadError);
    EXPECT_EQ(reader.status, StatusReadError);
    EXPECT_EQ(reader.Statuses(), std::vector<int32_t>{StatusReadError});
}

TEST_F(DirectoryTest, ArchiveEndingInsideItsDirectory) {
    std::vector<uint8_t> bytes = TwoEntries();
    bytes.resize(8 + 4);  // header and part of the first name
    RecordingReader reader;
    EXPECT_EQ(reader.Open(Archive(bytes).c_str()), StatusOk);
    EXPECT_EQ(reader.status, StatusReadError);
    EXPECT_THAT(reader.Statuses(),
                ElementsAre(StatusRetryVolume, StatusCannotOpenVolume, StatusReadError));
    ArchiveEntry record;
    EXPECT_EQ(reader.GetEntry(0, &record), StatusReadError);
    EXPECT_EQ(reader.Statuses().size(), 3u);
    reader.Close();
}

TEST_F(DirectoryTest, NoPathFailsAndStillMakesTheReaderActive) {
    RecordingReader reader;
    EXPECT_EQ(reader.Open(nullptr), StatusNoArchiveName);
    EXPECT_EQ(reader.status, StatusNoArchiveName);
    EXPECT_EQ(ActiveReader, &reader);
    EXPECT_EQ(reader.Open(Archive(TwoEntries()).c_str()), StatusReaderBusy);
    EXPECT_EQ(reader.status, StatusReaderBusy);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusNoArchiveName, StatusReaderBusy));
    EXPECT_THAT(reader.AllActivities(), IsEmpty());
    reader.Close();
}

TEST_F(DirectoryTest, SecondReaderIsRefusedWithoutDisturbingTheFirst) {
    const std::string path = Archive(TwoEntries());
    RecordingReader first;
    ASSERT_EQ(first.Open(path.c_str()), StatusOk);
    {
        RecordingReader second;
        EXPECT_EQ(second.Open(path.c_str()), StatusReaderBusy);
        EXPECT_EQ(second.status, StatusReaderBusy);
        EXPECT_THAT(second.Statuses(), ElementsAre(StatusReaderBusy));
        second.Close();  // must not close the first reader's archive
    }
    EXPECT_EQ(ActiveReader, &first);
    EXPECT_THAT(first.Statuses(), IsEmpty());
    EXPECT_EQ(first.Test(-1), StatusOk);  // the input is still open and in step
    // Opening the same reader again is refused as well, before and after Close.
    EXPECT_EQ(first.Open(path.c_str()), StatusReaderBusy);
    first.Close();
    EXPECT_EQ(first.Open(path.c_str()), StatusReaderBusy);
    EXPECT_THAT(first.Statuses(), ElementsAre(StatusReaderBusy, StatusReaderBusy));
}

TEST_F(DirectoryTest, DestroyingTheActiveReaderFreesTheSlot) {
    const std::string path = Archive(TwoEntries());
    {
        ArchiveReader first;
        ASSERT_EQ(first.Open(path.c_str()), StatusOk);
        first.Close();
    }
    EXPECT_EQ(ActiveReader, nullptr);
    ArchiveReader second;
    EXPECT_EQ(second.Open(path.c_str()), StatusOk);
    second.Close();
}

TEST_F(DirectoryTest, ClosedReaderNoLongerHandsOutEntries) {
    RecordingReader reader;
    ASSERT_EQ(reader.Open(Archive(TwoEntries()).c_str()), StatusOk);
    reader.Close();
    ArchiveEntry record;
    EXPECT_EQ(reader.GetEntry(0, &record), StatusBadIndex);
    EXPECT_EQ(reader.Extract(0, dir_.path().c_str(), 1), StatusBadIndex);
    EXPECT_EQ(reader.Test(-1), StatusBadIndex);
    EXPECT_THAT(reader.Statuses(),
                ElementsAre(StatusBadIndex, StatusBadIndex, StatusBadIndex, StatusBadIndex));
    reader.Close();
}

TEST_F(DirectoryTest, CloseOnANeverOpenedReaderDoesNothing) {
    RecordingReader reader;
    reader.Close();
    EXPECT_THAT(reader.events, IsEmpty());
    EXPECT_EQ(ActiveReader, nullptr);
}

// Allocation failures, made where the test wants them through the platform's seam.
size_t failingSize = 0;
bool FailOneSize(size_t size) {
    return size == failingSize;
}

class AllocationTest : public DirectoryTest {
  protected:
    void SetUp() override { platform::seams::failAllocation = FailOneSize; }
    void TearDown() override {
        platform::seams::failAllocation = nullptr;
        failingSize = 0;
    }
};

bool FailInputBuffers(size_t size) {
    return size >= 2048 && size <= 16384 && size % 2048 == 0;
}

TEST_F(AllocationTest, InputBuffer) {
    const std::string path = Archive(TwoEntries());
    platform::seams::failAllocation = FailInputBuffers;
    RecordingReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), StatusNoMemory);
    EXPECT_EQ(reader.status, StatusNoMemory);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusNoMemory));
}

TEST_F(AllocationTest, DirectoryArray) {
    const std::string path = Archive(TwoEntries());
    failingSize = 2 * sizeof(ArchiveEntry);
    RecordingReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), StatusNoMemory);
    EXPECT_EQ(reader.status, StatusNoMemory);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusNoMemory));
}

TEST_F(AllocationTest, OneText) {
    // A comment of a length no other allocation has: 1234 bytes plus the NUL.
    const std::string path =
        Archive(MakeArchive({Entry("A", Bytes("a")), Entry("B", Bytes("b"), std::string(1234, 'c')),
                             Entry("C", Bytes("c"))}));
    failingSize = 1235;
    RecordingReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), StatusNoMemory);
    EXPECT_THAT(reader.Statuses(), ElementsAre(StatusNoMemory));
}

TEST_F(AllocationTest, WindowFailsWithoutANotification) {
    ArchiveOptions options;
    options.tableSize = 17;
    const std::string path = Archive(MakeArchive({Entry("A", Bytes("a"))}, options));
    failingSize = size_t{1} << 17;
    RecordingReader reader;
    EXPECT_EQ(reader.Open(path.c_str()), StatusOk);
    EXPECT_EQ(reader.status, StatusNoMemory);
    EXPECT_THAT(reader.Statuses(), IsEmpty());
    EXPECT_EQ(reader.Extract(0, dir_.path().c_str(), 1), StatusNoMemory);
    EXPECT_THAT(reader.Statuses(), IsEmpty());
}

}  // namespace
