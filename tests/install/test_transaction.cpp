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
#include "support/run_journal.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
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
    journal.token = "00000000abcd1234";
    journal.destination = {0x803, 0x1234567890abcdefull};
    journal.madeDirectories = {"NEW", "NEW\\INNER"};
    journal.files = {
        {"ONE.DAT", "~zk00000000abcd12340.new", "~zk00000000abcd12340.old", true, {0x803, 77}},
        {"NEW\\INNER\\TWO DAT", "~zk00000000abcd12341.new", "~zk00000000abcd12341.old", false, {}}};
    return journal;
}

TEST(JournalText, ReadsBackWhatItWrote) {
    Journal read;
    ASSERT_TRUE(ParseJournal(FormatJournal(SampleJournal()), &read));
    EXPECT_EQ(read.token, "00000000abcd1234");
    EXPECT_EQ(read.destination, SampleJournal().destination);
    EXPECT_EQ(read.madeDirectories, SampleJournal().madeDirectories);
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[1].path, "NEW\\INNER\\TWO DAT");
    EXPECT_EQ(read.files[1].staged, "~zk00000000abcd12341.new");
    EXPECT_EQ(read.files[1].backup, "~zk00000000abcd12341.old");
    EXPECT_TRUE(read.files[0].existed);
    EXPECT_EQ(read.files[0].identity, (platform::FileIdentity{0x803, 77}));
    EXPECT_FALSE(read.files[1].existed);
}

// The names of a run's journal carry its token; nothing else is taken for one.
TEST(JournalText, NamesCarryTheToken) {
    std::string token;
    JournalState state = JournalState::Draft;
    ASSERT_TRUE(ParseJournalFileName(JournalFileName("0123456789abcdef", JournalState::Done),
                                     &token, &state));
    EXPECT_EQ(token, "0123456789abcdef");
    EXPECT_EQ(state, JournalState::Done);
    for (const char* name :
         {"~zkupd.jnl", "~zkupd0123456789ABCDEF.jnl", "~zkupd0123456789abcde.jnl",
          "~zkupd0123456789abcdef.old", "~zkupd0123456789abcdef.jnl.x"}) {
        EXPECT_FALSE(ParseJournalFileName(name, &token, &state)) << name;
    }
    std::string first;
    std::string second;
    ASSERT_TRUE(NewRunToken(&first));
    ASSERT_TRUE(NewRunToken(&second));
    EXPECT_NE(first, second);
    EXPECT_TRUE(
        ParseJournalFileName(JournalFileName(first, JournalState::InForce), &token, &state));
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
                      [](std::string) { return Reformatted("ONE.DAT", "ONE.BAK"); }},
        JournalDamage{
            "StagedNameOfAnotherRun",
            [](std::string) { return Reformatted("ONE.DAT", "~zkffffffffffffffff0.new"); }},
        JournalDamage{"NoDestination",
                      [](std::string t) {
                          const size_t at = t.find("\nr ");
                          t.erase(at + 1, t.find('\n', at + 1) - at);
                          return t;
                      }}),
    [](const testing::TestParamInfo<JournalDamage>& info) { return std::string(info.param.name); });

// ---- Runs over a directory -----------------------------------------------------------------

// The names of the journals in directory (system form), of whatever state.
std::vector<std::string> JournalsIn(const std::string& directory) {
    std::vector<std::string> journals;
    for (const std::string& name : ListTree(directory)) {
        std::string token;
        JournalState state;
        if (ParseJournalFileName(name, &token, &state)) journals.push_back(name);
    }
    return journals;
}

// The names of the run's staged files and backups below directory (its journal left out).
std::vector<std::string> RunFilesIn(const std::string& directory) {
    std::vector<std::string> found;
    for (const std::string& name : ListTree(directory)) {
        const std::string leaf = name.substr(name.find_last_of('\\') + 1);
        std::string token;
        JournalState state;
        if (leaf.compare(0, 3, "~zk") == 0 && !ParseJournalFileName(leaf, &token, &state)) {
            found.push_back(name);
        }
    }
    return found;
}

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
    // From the rename after the next `renames` on, every rename fails.
    static void FailRenamesAfter(int renames) {
        static int calls;
        static int allowed;
        calls = 0;
        allowed = renames;
        platform::seams::failReplace = [](const char*, const char*) { return ++calls > allowed; };
    }
    // Stages the update and commits it, but from rename number `renames` + 1 on nothing
    // happens, not even the undo: as if the process was killed there.
    void KillTheCommitAfter(int renames) {
        archive_test::RecordingReader reader;
        OpenUpdate(reader);
        {
            ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
            ASSERT_EQ(run.Begin(), StatusOk);
            for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(run.Stage(i), StatusOk);
            FailRenamesAfter(renames);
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
        EXPECT_EQ(JournalsIn(dir_.path()).size(), 1u);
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
        // Checked, not assumed: every target was found as it was.
        EXPECT_TRUE(run.undo().complete);
        EXPECT_TRUE(run.undo().notAsBefore.empty());
    }
    reader.Close();
    EXPECT_EQ(failed, GetParam() == 0 ? 0 : GetParam() == 1 ? 1 : 2);
    EXPECT_EQ(Contents(dir_.path()), before);
}

// The commit fails at THREE.DAT's rename, and the undo's first restore (ONE.DAT's) fails too:
// the run says which file is not as it was, keeps its journal, and removes the staged files
// all the same; the next start finishes the undo.
TEST_F(Transaction, AFailedUndoSaysWhatIsNotAsBefore) {
    archive_test::RecordingReader reader;
    OpenUpdate(reader);
    const auto before = Contents(dir_.path());
    static int calls;
    calls = 0;
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        ASSERT_EQ(run.Begin(), StatusOk);
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(run.Stage(i), StatusOk);
        // Renames: ONE.DAT aside, its staged file in, TWO.DAT in, THREE.DAT aside (fails), then
        // the undo's restore of ONE.DAT (fails).
        platform::seams::failReplace = [](const char*, const char*) {
            ++calls;
            return calls == 4 || calls == 5;
        };
        int32_t failed = -1;
        EXPECT_EQ(run.Commit(&failed), StatusCannotCreateFile);
        platform::seams::failReplace = nullptr;
        EXPECT_FALSE(run.undo().complete);
        EXPECT_EQ(run.undo().notAsBefore, std::vector<std::string>{"ONE.DAT"});
    }
    reader.Close();
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, new\n");
    EXPECT_EQ(JournalsIn(dir_.path()).size(), 1u);
    for (const std::string& name : RunFilesIn(dir_.path())) {
        EXPECT_EQ(name.substr(name.size() - 4), ".old") << name << ": a staged file was left";
    }
    const RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_TRUE(report.clear());
    EXPECT_EQ(report.rolledBack, 1);
    EXPECT_EQ(Contents(dir_.path()), before);
}

#ifndef _WIN32
// THREE.DAT is swapped for a link after the journal recorded it: the commit moves nothing
// that is not the file it recorded, undoes the rest and leaves the link where it is.
// (Symbolic links need privileges on Windows.)
TEST_F(Transaction, ACommitMovesOnlyTheRecordedFile) {
    archive_test::RecordingReader reader;
    OpenUpdate(reader);
    ASSERT_TRUE(WriteText(dir_.path() + "-elsewhere", "somebody else's\n"));
    const auto before = Contents(dir_.path());
    int32_t result = StatusOk;
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        ASSERT_EQ(run.Begin(), StatusOk);
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(run.Stage(i), StatusOk);
        const std::string three = test_support::Native(dir_ / "THREE.DAT");
        ASSERT_EQ(::rename(three.c_str(), (three + ".saved").c_str()), 0);
        ASSERT_EQ(
            ::symlink(test_support::Native(dir_.path() + "-elsewhere").c_str(), three.c_str()), 0);
        int32_t failed = -1;
        result = run.Commit(&failed);
        EXPECT_EQ(failed, 2);
        EXPECT_TRUE(run.undo().complete);
        ASSERT_EQ(::unlink(three.c_str()), 0);
        ASSERT_EQ(::rename((three + ".saved").c_str(), three.c_str()), 0);
    }
    reader.Close();
    std::filesystem::remove(test_support::Native(dir_.path() + "-elsewhere"));
    EXPECT_EQ(result, StatusCannotCreateFile);
    EXPECT_EQ(Contents(dir_.path()), before);
}
#endif

INSTANTIATE_TEST_SUITE_P(Positions, FailedRun, testing::Values(0, 1, 2));

// A journal of the user's own that is damaged is refused and left, and nothing else is
// touched.
TEST_F(Transaction, RecoveryRefusesADamagedJournal) {
    const std::string name = JournalFileName("0123456789abcdef", JournalState::InForce);
    ASSERT_TRUE(WriteText(dir_ / name, "zk extraction journal 2\nf 1 ~zkA ~zkB ONE.DAT\n"));
#ifndef _WIN32
    ::chmod(test_support::Native(dir_ / name).c_str(), 0600);
#endif
    const auto before = Contents(dir_.path());
    const RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_EQ(report.damaged, std::vector<std::string>{name});
    EXPECT_FALSE(report.clear());
    EXPECT_EQ(Contents(dir_.path()), before);
}

// A journal in force (the run was killed after its second rename): the next start puts the
// installed file back and removes the new one, the staged files and the made directories.
TEST_F(Transaction, RecoveryUndoesAKilledCommit) {
    const auto before = Contents(dir_.path());
    KillTheCommitAfter(2);
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, new\n");  // the state the "kill" left
    RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_EQ(report.rolledBack, 1);
    EXPECT_TRUE(report.clear());
    EXPECT_EQ(Contents(dir_.path()), before);
    report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_EQ(report.rolledBack + report.completed, 0);
    EXPECT_TRUE(report.clear());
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
    ASSERT_EQ(JournalsIn(dir_.path()).size(), 1u);

    // The undo goes backwards: THREE.DAT's restore is the first, and it fails.
    static int calls;
    calls = 0;
    platform::seams::failReplace = [](const char*, const char*) { return ++calls == 1; };
    RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    platform::seams::failReplace = nullptr;
    EXPECT_TRUE(report.journalKept);
    EXPECT_EQ(report.notAsBefore, std::vector<std::string>{"THREE.DAT"});
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, installed\n");
    EXPECT_EQ(ReadText(dir_ / "THREE.DAT"), "three, new\n");
    EXPECT_EQ(JournalsIn(dir_.path()).size(), 1u);

    report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_EQ(report.rolledBack, 1);
    EXPECT_TRUE(report.clear());
    EXPECT_EQ(Contents(dir_.path()), before);
}

// Killed after ONE.DAT went to its backup but before its staged file took its place, and the
// restore fails: the staged files go all the same, and only the backup and the journal stay.
TEST_F(Transaction, AFailedRestoreStillRemovesTheStagedFiles) {
    KillTheCommitAfter(1);
    EXPECT_FALSE(test_support::Exists(dir_ / "ONE.DAT"));
    static int calls;
    calls = 0;
    platform::seams::failReplace = [](const char*, const char*) { return ++calls == 1; };
    const RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    platform::seams::failReplace = nullptr;
    EXPECT_TRUE(report.journalKept);
    EXPECT_EQ(report.notAsBefore, std::vector<std::string>{"ONE.DAT"});
    const std::vector<std::string> left = RunFilesIn(dir_.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].substr(left[0].size() - 4), ".old");
    EXPECT_EQ(JournalsIn(dir_.path()).size(), 1u);
}

// A killed run's journal, made into one that is not this directory's own, or not the user's
// alone: recovery neither obeys it nor stops for it, and touches nothing.
struct UntrustedJournal {
    const char* name;
    void (*spoil)(const std::string& journal, const std::string& directory);
};

class UntrustedJournals : public Transaction,
                          public testing::WithParamInterface<UntrustedJournal> {};

TEST_P(UntrustedJournals, AreLeftAlone) {
    KillTheCommitAfter(2);
    const std::vector<std::string> journals = JournalsIn(dir_.path());
    ASSERT_EQ(journals.size(), 1u);
    GetParam().spoil(test_support::Native(dir_ / journals[0]), dir_.path());
    const auto spoiled = Contents(dir_.path());
    const RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_TRUE(report.clear());
    EXPECT_EQ(report.rolledBack + report.completed, 0);
    EXPECT_EQ(Contents(dir_.path()), spoiled);
}

INSTANTIATE_TEST_SUITE_P(
    Spoils, UntrustedJournals,
    testing::Values(
#ifndef _WIN32
        UntrustedJournal{
            "ItsGroupMayWrite",
            [](const std::string& journal, const std::string&) { ::chmod(journal.c_str(), 0620); }},
        UntrustedJournal{
            "OthersMayWrite",
            [](const std::string& journal, const std::string&) { ::chmod(journal.c_str(), 0602); }},
#endif
        UntrustedJournal{"HardLinkedElsewhere",
                         [](const std::string& journal, const std::string& directory) {
                             std::filesystem::create_hard_link(
                                 journal, test_support::Native(directory + "\\OTHER.LNK"));
                         }},
        // Written for another directory: a copy (as a hard link whose first name is gone
        // would be) whose recorded directory is not this one.
        UntrustedJournal{"OfAnotherDirectory",
                         [](const std::string& journal, const std::string&) {
                             std::string text = ReadText(journal);
                             Journal parsed;
                             ASSERT_TRUE(ParseJournal(text, &parsed));
                             parsed.destination.file ^= 1;
                             std::filesystem::remove(journal);
                             ASSERT_TRUE(WriteText(journal, FormatJournal(parsed)));
#ifndef _WIN32
                             ::chmod(journal.c_str(), 0600);
#endif
                         }}),
    [](const testing::TestParamInfo<UntrustedJournal>& info) {
        return std::string(info.param.name);
    });

// The way out: the journal of a killed run whose undo cannot be finished is undone as far as
// it can be and dropped, and no staged file or journal of the run is left.
TEST_F(Transaction, DiscardingUndoesWhatItCanAndLeavesNothingOfTheRun) {
    KillTheCommitAfter(5);
    static int calls;
    calls = 0;
    platform::seams::failReplace = [](const char*, const char*) { return ++calls == 1; };
    const RecoveryReport report = DiscardJournals(dir_.path().c_str());
    platform::seams::failReplace = nullptr;
    EXPECT_EQ(report.notAsBefore, std::vector<std::string>{"THREE.DAT"});
    EXPECT_FALSE(report.journalKept);
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, installed\n");
    EXPECT_TRUE(JournalsIn(dir_.path()).empty());
    for (const std::string& name : RunFilesIn(dir_.path())) {
        EXPECT_EQ(name.substr(name.size() - 4), ".old") << name << ": a staged file was left";
    }
}

// ---- Removals ------------------------------------------------------------------------------

// The update besides removes OLD.TXT, OLD\GONE.DAT and OLD\SUB\ALSO.DAT, which leaves OLD and
// OLD\SUB empty; KEEP.DAT stays.
class Removals : public Transaction {
  protected:
    void SetUp() override {
        Transaction::SetUp();
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "OLD"));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "OLD\\SUB"));
        for (const char* name : {"OLD.TXT", "OLD\\GONE.DAT", "OLD\\SUB\\ALSO.DAT", "KEEP.DAT"}) {
            ASSERT_TRUE(WriteText(dir_ / name, std::string(name) + ", installed\n"));
        }
    }

    // Begins, stages and commits the update with the removals; from rename number `renames`
    // + 1 on nothing happens (as if the process was killed there) when renames >= 0.
    int32_t Run(int renames = -1, std::vector<std::string> files = kFiles) {
        archive_test::RecordingReader reader;
        OpenUpdate(reader);
        int32_t result = StatusOk;
        {
            ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
            run.SetRemovals(files, {"OLD", "OLD\\SUB"});
            result = run.Begin();
            failedRemoval_ = run.failedRemoval();
            for (int32_t i = 0; i < 3 && result == StatusOk; ++i) result = run.Stage(i);
            if (renames >= 0) FailRenamesAfter(renames);
            if (result == StatusOk) result = run.Commit(nullptr);
            platform::seams::failReplace = nullptr;
        }
        reader.Close();
        return result;
    }

    static inline const std::vector<std::string> kFiles = {"OLD.TXT", "OLD\\GONE.DAT",
                                                           "OLD\\SUB\\ALSO.DAT"};
    std::string failedRemoval_;
};

TEST_F(Removals, GoAtTheCommitWithTheDirectoriesTheyLeaveEmpty) {
    ASSERT_EQ(Run(), StatusOk);
    ExpectNew();
    EXPECT_EQ(ListTree(dir_.path()),
              (std::vector<std::string>{"KEEP.DAT", "NEW", "NEW\\INNER", "NEW\\INNER\\TWO.DAT",
                                        "ONE.DAT", "THREE.DAT"}));
}

// Killed at every rename of the commit in turn (the journal's own first): the next start puts
// every replaced and every removed file back, dates included.
TEST_F(Removals, AKilledRunIsUndoneWholeAtEveryRename) {
    const auto before = Contents(dir_.path());
    // Five renames for the entries, three for the removals; the journal's marking comes after.
    for (int renames = 0; renames <= 8; ++renames) {
        SCOPED_TRACE("renames " + std::to_string(renames));
        EXPECT_EQ(Run(renames), StatusCannotCreateFile);
        const RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
        EXPECT_TRUE(report.clear());
        EXPECT_EQ(Contents(dir_.path()), before);
    }
}

// The commit fails at the last removal, and the undo cannot put OLD\GONE.DAT back: the run names
// it as not as before and keeps its journal; the next start puts it back with everything else.
TEST_F(Removals, AFailedUndoOfARemovalIsToldAndFinishedByTheNextStart) {
    archive_test::RecordingReader reader;
    OpenUpdate(reader);
    const auto before = Contents(dir_.path());
    static int calls;
    calls = 0;
    {
        ExtractionTransaction run(reader, dir_.path().c_str(), CommitMode::AllOrNothing);
        run.SetRemovals(kFiles, {"OLD", "OLD\\SUB"});
        ASSERT_EQ(run.Begin(), StatusOk);
        for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(run.Stage(i), StatusOk);
        // Renames 1 to 5 put the entries in place, 6 and 7 move OLD.TXT and OLD\GONE.DAT
        // aside, 8 (OLD\SUB\ALSO.DAT) fails; so does every restore of OLD\GONE.DAT.
        platform::seams::failReplace = [](const char*, const char* to) {
            const std::string target = to;
            return ++calls == 8 || (calls > 8 && target.size() >= 8 &&
                                    target.compare(target.size() - 8, 8, "GONE.DAT") == 0);
        };
        int32_t failed = 0;
        EXPECT_EQ(run.Commit(&failed), StatusCannotCreateFile);
        platform::seams::failReplace = nullptr;
        EXPECT_EQ(failed, -1);
        EXPECT_EQ(run.failedRemoval(), "OLD\\SUB\\ALSO.DAT");
        EXPECT_FALSE(run.undo().complete);
        EXPECT_EQ(run.undo().notAsBefore, std::vector<std::string>{"OLD\\GONE.DAT"});
    }
    reader.Close();
    EXPECT_FALSE(std::filesystem::exists(test_support::Native(dir_ / "OLD\\GONE.DAT")));
    EXPECT_EQ(ReadText(dir_ / "OLD.TXT"), "OLD.TXT, installed\n");
    EXPECT_EQ(JournalsIn(dir_.path()).size(), 1u);
    const RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_TRUE(report.clear());
    EXPECT_EQ(report.rolledBack, 1);
    EXPECT_EQ(Contents(dir_.path()), before);
}

// A removal of anything but a plain file of the user's own (a directory, which may hold the
// user's own files, or a link) is refused before anything changes.
TEST_F(Removals, OfADirectoryOrALinkAreRefusedBeforeAnythingChanges) {
#ifndef _WIN32
    ASSERT_EQ(::symlink("KEEP.DAT", test_support::Native(dir_ / "LINK.DAT").c_str()), 0);
#endif
    const auto before = Contents(dir_.path());
    for (const char* refused : {"OLD\\SUB", "OLD\\SUB\\ALSO.DAT\\X",
#ifndef _WIN32
                                "LINK.DAT",
#endif
                                "ONE.DAT"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(Run(-1, {"OLD.TXT", refused}), StatusCannotCreateFile);
        EXPECT_EQ(failedRemoval_, refused);
        EXPECT_EQ(Contents(dir_.path()), before);
        EXPECT_TRUE(JournalsIn(dir_.path()).empty());
    }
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
// cannot be undone, which the report says, and the journal stays; once the directory is back,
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
    RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_TRUE(report.journalKept);
    EXPECT_EQ(report.notAsBefore, std::vector<std::string>{"NEW\\INNER\\TWO.DAT"});
    EXPECT_EQ(ReadText(dir_ / "ONE.DAT"), "one, installed\n");
    EXPECT_EQ(JournalsIn(dir_.path()).size(), 1u);
    ASSERT_EQ(::unlink(made.c_str()), 0);
    ASSERT_EQ(::rename(moved.c_str(), made.c_str()), 0);
    report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_EQ(report.rolledBack, 1);
    EXPECT_TRUE(report.clear());
    EXPECT_EQ(Contents(dir_.path()), before);
}

// A run that got past its commit, whose backup name someone else has since taken with a link:
// the next start removes what is the run's, leaves the link alone and drops the journal, so
// that nothing of another user's holds up the runs after it.
TEST_F(Transaction, ADoneJournalIsFinishedWhateverElseIsAtItsNames) {
    const std::string backup = test_journal::RunName("0.old");
    const std::string staged = test_journal::RunName("1.new");
    ASSERT_TRUE(WriteText(dir_ / staged, "left by the run\n"));
    const std::string link = test_support::Native(dir_ / backup);
    ASSERT_EQ(::symlink("/etc/hostname", link.c_str()), 0);
    Journal journal = test_journal::JournalFor(test_support::Native(dir_.path()));
    journal.files.push_back(test_journal::ExistingTarget("ONE.DAT", test_journal::RunName("0.new"),
                                                         backup,
                                                         test_support::Native(dir_ / "THREE.DAT")));
    journal.files.push_back({"TWO.DAT", staged, test_journal::RunName("1.old"), false, {}});
    const std::string name = JournalFileName(test_journal::kToken, JournalState::Done);
    ASSERT_TRUE(WriteText(dir_ / name, FormatJournal(journal)));
    ::chmod(test_support::Native(dir_ / name).c_str(), 0600);
    const RecoveryReport report = RecoverInterruptedRun(dir_.path().c_str());
    EXPECT_EQ(report.completed, 1);
    EXPECT_TRUE(report.clear());
    EXPECT_TRUE(JournalsIn(dir_.path()).empty());
    EXPECT_FALSE(test_support::Exists(dir_ / staged));
    struct stat info;
    EXPECT_EQ(::lstat(link.c_str(), &info), 0);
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
