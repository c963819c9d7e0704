// Extraction in two steps (install/transaction.h) and its journal (install/journal.h): the
// journal's text, a run that fails while staging or while committing and leaves every file as
// it was, and flushes that come in one batch rather than one per file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "install/recovery.h"
#include "install/transaction.h"
#include "platform/platform.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using archive_test::LocalWriteTime;
using archive_test::ReadText;
using archive_test::WriteText;

namespace {

// ---- The journal's text --------------------------------------------------------------------

Journal SampleJournal() {
    Journal journal;
    journal.madeDirectories = {"NEW", "NEW\\INNER"};
    journal.files = {{"ONE.DAT", "~zk0000abcd0.new", "~zk0000abcd0.old", true},
                     {"NEW\\INNER\\TWO DAT", "~zk0000abcd1.new", "~zk0000abcd1.old", false}};
    return journal;
}

TEST(JournalText, ReadsBackWhatItWrote) {
    Journal read;
    ASSERT_TRUE(ParseJournal(FormatJournal(SampleJournal()), &read));
    EXPECT_EQ(read.madeDirectories, SampleJournal().madeDirectories);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[1].path, "NEW\\INNER\\TWO DAT");
    EXPECT_EQ(read.files[1].staged, "~zk0000abcd1.new");
    EXPECT_EQ(read.files[1].backup, "~zk0000abcd1.old");
    EXPECT_TRUE(read.files[0].existed);
    EXPECT_FALSE(read.files[1].existed);
}

struct JournalDamage {
    const char* name;
    std::string (*damage)(std::string text);
};

class DamagedJournal : public testing::TestWithParam<JournalDamage> {};

// Anything but an intact journal of ours is refused, whatever part of it is touched.
TEST_P(DamagedJournal, IsRefused) {
    Journal read;
    EXPECT_FALSE(ParseJournal(GetParam().damage(FormatJournal(SampleJournal())), &read));
}

// A journal whose own checksum matches but whose paths would leave the destination.
std::string Reformatted(const std::string& path, const std::string& staged) {
    Journal journal = SampleJournal();
    journal.files[0].path = path;
    journal.files[0].staged = staged;
    return FormatJournal(journal);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedJournal,
    testing::Values(
        JournalDamage{"Foreign", [](std::string) { return std::string("[journal]\nfiles=2\n"); }},
        JournalDamage{"Empty", [](std::string) { return std::string(); }},
        JournalDamage{"ByteChanged",
                      [](std::string t) {
                          t[t.size() / 2] ^= 0x01;
                          return t;
                      }},
        JournalDamage{"CutShort", [](std::string t) { return t.substr(0, t.size() - 12); }},
        JournalDamage{"CheckLineCut", [](std::string t) { return t.substr(0, t.size() - 1); }},
        JournalDamage{"MoreAfterTheCheck", [](std::string t) { return t + "f 1 a b c\n"; }},
        JournalDamage{"PathGoesUp",
                      [](std::string) { return Reformatted("..\\ONE.DAT", "~zk1.new"); }},
        JournalDamage{"EmptyComponent",
                      [](std::string) { return Reformatted("NEW\\\\ONE.DAT", "~zk1.new"); }},
        JournalDamage{"DriveInPath",
                      [](std::string) { return Reformatted("C:\\ONE.DAT", "~zk1.new"); }},
        JournalDamage{"StagedNameNotOurs",
                      [](std::string) { return Reformatted("ONE.DAT", "ONE.BAK"); }}),
    [](const testing::TestParamInfo<JournalDamage>& info) { return std::string(info.param.name); });

// ---- Runs over a directory -----------------------------------------------------------------

// Every file below a directory with its bytes and last-write time.
std::map<std::string, std::pair<std::string, std::vector<int>>> Contents(const std::string& dir) {
    std::map<std::string, std::pair<std::string, std::vector<int>>> contents;
    for (const std::string& name : ListTree(dir)) {
        const std::string path = dir + "\\" + name;
        if (test_support::IsDirectoryOnDisk(path)) {
            contents[name] = {"<dir>", {}};
        } else {
            contents[name] = {ReadText(path), LocalWriteTime(path)};
        }
    }
    return contents;
}

class Transaction : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(WriteText(dir_ / "ONE.DAT", "one, installed\n"));
        ASSERT_TRUE(WriteText(dir_ / "THREE.DAT", "three, installed\n"));
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(9000);
        for (const char* name : {"ONE.DAT", "THREE.DAT"}) {
            std::filesystem::last_write_time(test_support::Native(dir_ / name), old);
        }
        archive_ = dir_.path() + ".q";
        ASSERT_TRUE(test_support::WriteBytes(archive_, {}));
    }
    void TearDown() override {
        platform::seams::failReplace = nullptr;
        platform::seams::afterChange = nullptr;
        std::filesystem::remove(test_support::Native(archive_));
    }

    // ONE.DAT and THREE.DAT replace installed files, NEW\INNER\TWO.DAT goes into a new
    // directory; the entry at broken (if any) carries a wrong checksum.
    static std::vector<ArchiveWriterEntry> Update() {
        return {Entry("ONE.DAT", Bytes("one, new\n")), Entry("NEW\\INNER\\TWO.DAT", Bytes("two\n")),
                Entry("THREE.DAT", Bytes("three, new\n"))};
    }
    void OpenUpdate(archive_test::RecordingReader& reader, int broken = -1) {
        const std::vector<uint8_t> bytes =
            broken < 0 ? archive_test::MakeArchive(Update())
                       : archive_test::MakeArchiveWithBrokenChecksum(Update(), broken);
        ASSERT_TRUE(test_support::WriteBytes(archive_, bytes));
        ASSERT_EQ(reader.Open(archive_.c_str()), StatusOk);
    }
    // Stages the update and commits it, but from rename number `renames` + 1 on nothing
    // happens, not even the undo: as if the process was killed there.
    void KillTheCommitAfter(int renames) {
        archive_test::RecordingReader reader;
        OpenUpdate(reader);
        static int calls;
        static int allowed;
        calls = 0;
        allowed = renames;
        {
            ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
            ASSERT_EQ(run.Begin(), StatusOk);
            for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(run.Stage(i), StatusOk);
            platform::seams::failReplace = [](const char*, const char*) {
                return ++calls > allowed;
            };
            EXPECT_EQ(run.Commit(nullptr), StatusCannotCreateFile);
        }
        platform::seams::failReplace = nullptr;
        reader.Close();
    }
    void ExpectNew() {
        EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, new\n");
        EXPECT_EQ(ReadText(dir_ / "NEW\\INNER\\TWO.DAT"), "two\n");
        EXPECT_EQ(ReadText(dir_ / "THREE.DAT"), "three, new\n");
    }

    test_support::TempDir dir_;
    std::string archive_;
};

TEST_F(Transaction, AllOrNothingReplacesEverythingAtTheCommitOnly) {
    archive_test::RecordingReader reader;
    OpenUpdate(reader);
    const auto before = Contents(dir_.path());
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        ASSERT_EQ(run.Begin(), StatusOk);
        EXPECT_TRUE(test_support::Exists(dir_ / kJournalName));
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(run.Stage(i), StatusOk);
        EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, installed\n");
        EXPECT_FALSE(test_support::Exists(dir_ / "NEW\\INNER\\TWO.DAT"));
        ASSERT_EQ(run.Commit(nullptr), StatusOk);
    }
    reader.Close();
    ExpectNew();
    EXPECT_EQ(ListTree(dir_.path()),
              (std::vector<std::string>{"NEW", "NEW\\INNER", "NEW\\INNER\\TWO.DAT", "ONE.DAT",
                                        "THREE.DAT"}));
    EXPECT_NE(Contents(dir_.path()), before);
}

class FailedRun : public Transaction, public testing::WithParamInterface<int> {};

// A wrong checksum in the first, middle or last entry: every file as it was, dates included,
// and no staged file, journal or new directory left.
TEST_P(FailedRun, WhileStagingChangesNothing) {
    archive_test::RecordingReader reader;
    OpenUpdate(reader, GetParam());
    const auto before = Contents(dir_.path());
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        ASSERT_EQ(run.Begin(), StatusOk);
        int32_t result = StatusOk;
        for (int32_t i = 0; i < 3 && result == StatusOk; ++i) result = run.Stage(i);
        EXPECT_EQ(result, StatusChecksumMismatch);
        run.Abandon();
    }
    reader.Close();
    EXPECT_EQ(Contents(dir_.path()), before);
}

// The rename of the first, a middle or the last commit step fails: the steps done are undone.
TEST_P(FailedRun, WhileCommittingChangesNothing) {
    archive_test::RecordingReader reader;
    OpenUpdate(reader);
    const auto before = Contents(dir_.path());
    static int failAt;
    static int calls;
    failAt = 1 + GetParam() * 2;  // of five renames: target, staged, staged, target, staged
    calls = 0;
    int32_t failed = -1;
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        ASSERT_EQ(run.Begin(), StatusOk);
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(run.Stage(i), StatusOk);
        platform::seams::failReplace = [](const char*, const char*) { return ++calls == failAt; };
        EXPECT_EQ(run.Commit(&failed), StatusCannotCreateFile);
        platform::seams::failReplace = nullptr;
    }
    reader.Close();
    EXPECT_EQ(failed, GetParam() == 0 ? 0 : GetParam() == 1 ? 1 : 2);
    EXPECT_EQ(Contents(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Positions, FailedRun, testing::Values(0, 1, 2));

// A journal that is damaged is refused and left, and nothing else is touched.
TEST_F(Transaction, RecoveryRefusesADamagedJournal) {
    ASSERT_TRUE(WriteText(dir_ / kJournalName, "zk extraction journal 1\nf 1 ~zkA ~zkB ONE.DAT\n"));
    const auto before = Contents(dir_.path());
    EXPECT_EQ(RecoverInterruptedRun(dir_.path().c_str()), Recovery::Refused);
    EXPECT_EQ(Contents(dir_.path()), before);
}

// A journal in force (the run was killed after its second rename): the next start puts the
// installed file back and removes the new one, the staged files and the made directories.
TEST_F(Transaction, RecoveryUndoesAKilledCommit) {
    const auto before = Contents(dir_.path());
    KillTheCommitAfter(2);
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, new\n");  // the state the "kill" left
    EXPECT_EQ(RecoverInterruptedRun(dir_.path().c_str()), Recovery::RolledBack);
    EXPECT_EQ(Contents(dir_.path()), before);
    EXPECT_EQ(RecoverInterruptedRun(dir_.path().c_str()), Recovery::NothingFound);
}

// The undo restores every backup it can: when the first restore fails, the next one is still
// made, and the journal stays so that the next start can finish the job.
TEST_F(Transaction, UndoGoesOnAfterARestoreFails) {
    const auto before = Contents(dir_.path());
    // Every target is replaced and backed up (five renames), then the journal cannot be marked
    // done.
    KillTheCommitAfter(5);
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, new\n");
    EXPECT_EQ(ReadText(dir_ / "THREE.DAT"), "three, new\n");
    ASSERT_TRUE(test_support::Exists(dir_ / kJournalName));

    // The undo goes backwards: THREE.DAT's restore is the first, and it fails.
    static int calls;
    calls = 0;
    platform::seams::failReplace = [](const char*, const char*) { return ++calls == 1; };
    EXPECT_EQ(RecoverInterruptedRun(dir_.path().c_str()), Recovery::Failed);
    platform::seams::failReplace = nullptr;
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, installed\n");
    EXPECT_EQ(ReadText(dir_ / "THREE.DAT"), "three, new\n");
    EXPECT_TRUE(test_support::Exists(dir_ / kJournalName));

    EXPECT_EQ(RecoverInterruptedRun(dir_.path().c_str()), Recovery::RolledBack);
    EXPECT_EQ(Contents(dir_.path()), before);
}

// A file A and a file below a directory A in one archive, in either order: the run fails, and
// leaves the destination exactly as it was, with no name of the run's behind.
class FileAndDirectoryOfOneName : public Transaction, public testing::WithParamInterface<bool> {};

TEST_P(FileAndDirectoryOfOneName, FailsAndLeavesNothing) {
    std::vector<ArchiveWriterEntry> entries = {Entry("A", Bytes("file\n")),
                                               Entry("A\\B", Bytes("below\n"))};
    if (GetParam()) std::swap(entries[0], entries[1]);
    ASSERT_TRUE(test_support::WriteBytes(archive_, archive_test::MakeArchive(entries)));
    archive_test::RecordingReader reader;
    ASSERT_EQ(reader.Open(archive_.c_str()), StatusOk);
    const auto before = Contents(dir_.path());
    int32_t result = StatusOk;
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        result = run.Begin();
        for (int32_t i = 0; i < reader.entryCount && result == StatusOk; ++i) result = run.Stage(i);
        if (result == StatusOk) result = run.Commit(nullptr);
        if (result != StatusOk) run.Abandon();
    }
    reader.Close();
    EXPECT_NE(result, StatusOk);
    EXPECT_EQ(Contents(dir_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Orders, FileAndDirectoryOfOneName, testing::Bool());

#ifndef _WIN32
// A directory that holds a staged file of a killed run swapped for a link: what lies below it
// cannot be undone, so nothing is touched and the journal stays; once the directory is back,
// the next start finishes the job.
TEST_F(Transaction, RecoveryThatCannotEnterADirectoryKeepsTheJournal) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "NEW"));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "NEW\\INNER"));
    const auto before = Contents(dir_.path());
    KillTheCommitAfter(2);  // ONE.DAT replaced, TWO.DAT staged below NEW
    const std::string made = test_support::Native(dir_ / "NEW");
    const std::string moved = test_support::Native(dir_ / "MOVED");
    ASSERT_EQ(::rename(made.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(moved.c_str(), made.c_str()), 0);
    const auto swapped = Contents(dir_.path());
    RecoveryRefusal refusal;
    EXPECT_EQ(RecoverInterruptedRun(dir_.path().c_str(), &refusal), Recovery::Refused);
    EXPECT_EQ(refusal.name, "NEW\\INNER\\");
    EXPECT_EQ(Contents(dir_.path()), swapped);
    ASSERT_EQ(::unlink(made.c_str()), 0);
    ASSERT_EQ(::rename(moved.c_str(), made.c_str()), 0);
    EXPECT_EQ(RecoverInterruptedRun(dir_.path().c_str()), Recovery::RolledBack);
    EXPECT_EQ(Contents(dir_.path()), before);
}

// The highest descriptor open in this process, plus one.
int DescriptorsInUse() {
    int highest = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    return highest + 1;
}

// An update of many files in many directories holds a descriptor per level of the path it is
// at, never one per file or directory until the commit.
TEST_F(Transaction, ManyDirectoriesNeedFewDescriptors) {
    std::vector<ArchiveWriterEntry> entries;
    for (int i = 0; i < 400; ++i) {
        entries.push_back(Entry("D" + std::to_string(i % 100) + "\\E" + std::to_string(i % 7) +
                                    "\\F" + std::to_string(i) + ".DAT",
                                Bytes("file " + std::to_string(i) + "\n")));
        if (i < 100 && i % 2 == 0) {  // half of the directories are there already
            ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / ("D" + std::to_string(i))));
        }
    }
    ASSERT_TRUE(test_support::WriteBytes(archive_, archive_test::MakeArchive(entries)));
    archive_test::RecordingReader reader;
    ASSERT_EQ(reader.Open(archive_.c_str()), StatusOk);
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(DescriptorsInUse() + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    int32_t result = StatusOk;
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        result = run.Begin();
        for (int32_t i = 0; i < reader.entryCount && result == StatusOk; ++i) result = run.Stage(i);
        if (result == StatusOk) result = run.Commit(nullptr);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    reader.Close();
    EXPECT_EQ(result, StatusOk);
    EXPECT_EQ(ReadText(dir_ / "D37\\E1\\F337.DAT"), "file 337\n");
    EXPECT_EQ(ReadText(dir_ / "D99\\E0\\F399.DAT"), "file 399\n");
}
#endif

// EachEntry: a new file goes in place at once, with no flush; files that replace others wait
// for the commit, which flushes them as one batch.
TEST_F(Transaction, EachEntryFlushesOnceForTheReplacedFiles) {
    archive_test::RecordingReader reader;
    OpenUpdate(reader);
    static int changes;
    changes = 0;
    platform::seams::afterChange = [] { ++changes; };
    ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::EachEntry);
    ASSERT_EQ(run.Begin(), StatusOk);
    ASSERT_EQ(run.Stage(0), StatusOk);
    ASSERT_EQ(run.Stage(1), StatusOk);
    EXPECT_EQ(ReadText(dir_ / "NEW\\INNER\\TWO.DAT"), "two\n");
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, installed\n");
    ASSERT_EQ(run.Stage(2), StatusOk);
    // Two directories made, three files created, one renamed: no flush yet.
    EXPECT_EQ(changes, 6);
    ASSERT_EQ(run.Commit(nullptr), StatusOk);
    platform::seams::afterChange = nullptr;
    // One flush of the batch (where the platform flushes the file system as a whole; Win32
    // flushes each file instead), then two renames.
#ifdef _WIN32
    EXPECT_EQ(changes, 10);
#else
    EXPECT_EQ(changes, 9);
#endif
    reader.Close();
    ExpectNew();
    EXPECT_EQ(ListTree(dir_.path()).size(), 5u);
}

}  // namespace
