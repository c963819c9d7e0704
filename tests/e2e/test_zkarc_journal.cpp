// zkarc extract --all-or-nothing and the journal a killed run of its kind left in the
// destination: undone once the archive is open, and the way out, --discard-journal, acting only
// after that and leaving no file of the run behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "install/journal.h"
#include "installation_fixture.h"
#include "support/child_process.h"
#include "support/run_journal.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ReadText;
using archive_test::WriteText;

class ZkarcJournal : public e2e::Installation {
  protected:
    // The state a run killed in its commit leaves in app(): README.TXT replaced (the installed
    // one in its backup), NEW.TXT put in place, and the journal in force.
    void LeaveKilledRun() {
        backup_ = test_journal::RunName("0.old");
        ASSERT_TRUE(WriteText(InApp(backup_), "installed\n"));
        ASSERT_TRUE(WriteText(InApp("README.TXT"), "half-way new\n"));
        ASSERT_TRUE(WriteText(InApp("NEW.TXT"), "new\n"));
        Journal journal = test_journal::JournalFor(test_support::Native(app()));
        journal.files.push_back(
            test_journal::ExistingTarget("README.TXT", test_journal::RunName("0.new"), backup_,
                                         test_support::Native(InApp(backup_))));
        journal.files.push_back(
            {"NEW.TXT", test_journal::RunName("1.new"), test_journal::RunName("1.old"), false, {}});
        journalName_ = JournalFileName(test_journal::kToken, JournalState::InForce);
        ASSERT_TRUE(WriteText(InApp(journalName_), FormatJournal(journal)));
#ifndef _WIN32
        ::chmod(test_support::Native(InApp(journalName_)).c_str(), 0600);
#endif
        ASSERT_TRUE(test_support::WriteBytes(
            dir_ / "update.q", archive_test::MakeArchive({Entry("OTHER.TXT", Bytes("other\n"))})));
    }

    test_support::ProcessResult Extract(const std::vector<std::string>& more) {
        test_support::ProcessOptions options;
        options.program = e2e::ZkarcFile();
        options.arguments = {"x", archive_, "-d", app(), "--all-or-nothing"};
        options.arguments.insert(options.arguments.end(), more.begin(), more.end());
        options.workDir = elsewhere();
        options.tempDir = temp();
        return test_support::RunProcess(options);
    }

    void ExpectUndone() {
        EXPECT_EQ(ReadText(InApp("README.TXT")), "installed\n");
        EXPECT_FALSE(test_support::Exists(InApp("NEW.TXT")));
        EXPECT_FALSE(test_support::Exists(InApp(backup_)));
        EXPECT_FALSE(test_support::Exists(InApp(journalName_)));
    }

    std::string archive_ = dir_ / "update.q";
    std::string backup_;
    std::string journalName_;
};

TEST_F(ZkarcJournal, AKilledRunIsUndoneBeforeTheExtraction) {
    LeaveKilledRun();
    const test_support::ProcessResult run = Extract({});
    EXPECT_EQ(run.exitCode, e2e::kZkarcOk) << run.output;
    EXPECT_NE(run.output.find("an interrupted extraction was undone"), std::string::npos)
        << run.output;
    ExpectUndone();
    EXPECT_EQ(ReadText(InApp("OTHER.TXT")), "other\n");
}

// The way out acts only once the archive has opened: with no archive, the journal and the
// state it describes stay exactly as they are.
TEST_F(ZkarcJournal, DiscardingWaitsForTheArchive) {
    LeaveKilledRun();
    const std::vector<std::string> before = archive_test::ListTree(app());
    archive_ = dir_ / "nosuch.q";
    const test_support::ProcessResult run = Extract({"--discard-journal"});
    EXPECT_EQ(run.exitCode, e2e::kZkarcFatal) << run.output;
    EXPECT_EQ(archive_test::ListTree(app()), before);
    EXPECT_EQ(ReadText(InApp("README.TXT")), "half-way new\n");
}

// With the archive there, --discard-journal undoes what it can and drops the journal: no file
// of the run is left.
TEST_F(ZkarcJournal, DiscardingUndoesAndLeavesNothingOfTheRun) {
    LeaveKilledRun();
    const test_support::ProcessResult run = Extract({"--discard-journal"});
    EXPECT_EQ(run.exitCode, e2e::kZkarcOk) << run.output;
    ExpectUndone();
    for (const std::string& name : archive_test::ListTree(app())) {
        EXPECT_NE(name.compare(0, 3, "~zk"), 0) << name;
    }
}

}  // namespace
