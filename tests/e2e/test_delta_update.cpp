// A delta update run for real: the files the new release dropped are removed in the same
// all-or-nothing run as the new files go in, each named once it is gone; a removal that is no
// plain file of the user's own stops the run before anything changes; and zkarc names the
// base and every removal when it lists or tests the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "installation_fixture.h"
#include "payload/payload_test_support.h"
#include "payload/removal_list.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using archive_test::ReadText;
using archive_test::WriteText;
using e2e::kIntroduction;
using test_support::Exists;
using test_support::Native;
using test_support::ProcessResult;

constexpr const char* kRemovedSuffix = "  removed\n";
constexpr const char* kRefusedSuffix = "  cannot be removed: it is not a plain file of yours.\n";

class DeltaUpdate : public e2e::Installation {
  protected:
    void SetUp() override {
        e2e::Installation::SetUp();
        ASSERT_TRUE(WriteText(InApp("OLD.TXT"), "old\n"));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(InApp("GONE")));
        ASSERT_TRUE(WriteText(InApp("GONE\\A.TXT"), "a\n"));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(InApp("KEEP")));
        ASSERT_TRUE(WriteText(InApp("KEEP\\B.TXT"), "b\n"));
        ASSERT_TRUE(WriteText(InApp("KEEP\\MINE.TXT"), "the user's own\n"));
    }

    // The update program in app(): NEW.TXT and the removals; made from the crashable program
    // when a rename is to fail.
    void MakeDelta(const payload::RemovalList& removals, bool crashable = false) {
        ASSERT_TRUE(e2e::MakeUpdateProgram(archive_test::MakeArchive({archive_test::Entry(
                                               "NEW.TXT", archive_test::Bytes("new\n"))}),
                                           Program(), crashable));
        std::string error;
        ASSERT_TRUE(test_support::MakeDeltaUpdate(Native(Program()).c_str(), removals, &error))
            << error;
    }
    void InstallProduct() {
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp("TAMBERLY.EXE")));
    }

    // The installed files as SetUp made them, and nothing of the update.
    void ExpectUnchanged() {
        EXPECT_EQ(ReadText(InApp("OLD.TXT")), "old\n");
        EXPECT_EQ(ReadText(InApp("GONE\\A.TXT")), "a\n");
        EXPECT_EQ(ReadText(InApp("KEEP\\B.TXT")), "b\n");
        EXPECT_FALSE(Exists(InApp("NEW.TXT")));
    }

#ifndef _WIN32
    // The names that ARemovalThatIsNoPlainFileOfTheUsersOwnChangesNothing lists.
    void MakeLink() {
        ASSERT_EQ(::symlink("OLD.TXT", Native(InApp("LINK.TXT")).c_str()), 0);
    }
    void MakeHardLink() {
        ASSERT_TRUE(WriteText(InApp("TWICE.TXT"), "twice\n"));
        ASSERT_EQ(
            ::link(Native(InApp("TWICE.TXT")).c_str(), Native(elsewhere() + "\\TWICE").c_str()), 0);
    }
    void MakeOthersFile() {
        ASSERT_TRUE(WriteText(InApp("THEIRS.TXT"), "theirs\n"));
        ASSERT_EQ(::chown(Native(InApp("THEIRS.TXT")).c_str(), 1234, 1234), 0);
    }
#endif

    ProcessResult Zkarc(const std::vector<std::string>& arguments) {
        test_support::ProcessOptions options;
        options.program = e2e::ZkarcFile();
        options.arguments = arguments;
        options.workDir = elsewhere();
        return test_support::RunProcess(options);
    }

    // OLD.TXT, GONE\A.TXT and KEEP\B.TXT go, with GONE (emptied) and KEEP (which keeps the
    // user's own file); GONE\NEVER.TXT was never there.
    const payload::RemovalList removals_ = {
        "Tamberly 95 1.00",
        {"OLD.TXT", "GONE\\NEVER.TXT", "GONE\\A.TXT", "KEEP\\B.TXT"},
        {"GONE", "KEEP"}};
};

TEST_F(DeltaUpdate, RemovesTheDroppedFilesAndEmptiedDirectoriesNamingEachFile) {
    MakeDelta(removals_);
    InstallProduct();
    const ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + "NEW.TXT\n" + "OLD.TXT" + kRemovedSuffix +
                              e2e::Shown("GONE\\A.TXT") + kRemovedSuffix +
                              e2e::Shown("KEEP\\B.TXT") + kRemovedSuffix +
                              e2e::Shown("GONE\\") + kRemovedSuffix + e2e::kSuccess);
    EXPECT_EQ(run.exitCode, e2e::kExitSuccess);
    EXPECT_EQ(ReadText(InApp("NEW.TXT")), "new\n");
    EXPECT_FALSE(Exists(InApp("OLD.TXT")));
    EXPECT_FALSE(Exists(InApp("GONE")));
    EXPECT_FALSE(Exists(InApp("KEEP\\B.TXT")));
    EXPECT_EQ(ReadText(InApp("KEEP\\MINE.TXT")), "the user's own\n");
    // Nothing of the run is left behind: no journal, no backup.
    EXPECT_EQ(archive_test::ListTree(app()),
              (std::vector<std::string>{"KEEP", "KEEP\\MINE.TXT", "NEW.TXT", "TAMBERLY.EXE",
                                        kProgramName}));
}

TEST_F(DeltaUpdate, WithoutTheProductRemovesNothing) {
    MakeDelta(removals_);
    const ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kNotConfirmed);
    EXPECT_EQ(run.exitCode, e2e::kExitNotConfirmed);
    ExpectUnchanged();
}

TEST_F(DeltaUpdate, ARemovalThatIsNoPlainFileOfTheUsersOwnChangesNothing) {
    struct Case {
        const char* what;
        const char* name;
        std::function<void()> prepare;
    };
    std::vector<Case> cases = {{"a directory holding files", "KEEP", nullptr}};
#ifndef _WIN32
    cases.push_back({"a symbolic link", "LINK.TXT", [this] { MakeLink(); }});
    cases.push_back({"a file with a second link", "TWICE.TXT", [this] { MakeHardLink(); }});
    if (::geteuid() == 0) {
        cases.push_back({"another user's file", "THEIRS.TXT", [this] { MakeOthersFile(); }});
    }
#endif
    InstallProduct();
    for (const Case& c : cases) {
        if (c.prepare) c.prepare();
        payload::RemovalList removals = removals_;
        removals.files.push_back(c.name);
        MakeDelta(removals);
        const ProcessResult run = Run("y");
        EXPECT_EQ(run.output,
                  std::string(kIntroduction) + c.name + kRefusedSuffix + e2e::kNothingChanged)
            << c.what;
        EXPECT_EQ(run.exitCode, e2e::kExitExtractionFailed) << c.what;
        ExpectUnchanged();
        EXPECT_TRUE(Exists(InApp(c.name))) << c.what;
    }
}

// Rename 3 of the run (the journal's is 1, NEW.TXT's 2) is OLD.TXT's, aside: it fails, and the
// whole run is undone.
TEST_F(DeltaUpdate, ARemovalThatFailsAtTheCommitUndoesTheRun) {
    MakeDelta({"", {"OLD.TXT"}, {}}, true);
    InstallProduct();
    const e2e::ScopedVariable renames("ZK_FAIL_RENAMES", "3");
    const ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + "NEW.TXT\n" + "OLD.TXT" +
                              "  ***** REMOVE FAILED *****\n" + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, e2e::kExitExtractionFailed);
    ExpectUnchanged();
}

TEST_F(DeltaUpdate, ADamagedRemovalListChangesNothing) {
    MakeDelta(removals_);
    InstallProduct();
    // The first record's kind, just after the block's mark, made unknown: the last mark in the
    // file (the program's code holds one as well), as the block is written after the program.
    std::vector<uint8_t> program = e2e::FileBytes(Program());
    const std::string mark = "ZKREMOV1";
    const auto at = std::find_end(program.begin(), program.end(), mark.begin(), mark.end());
    ASSERT_NE(at, program.end());
    at[static_cast<ptrdiff_t>(mark.size())] = 'X';
    ASSERT_TRUE(test_support::WriteBytes(Program(), program));

    const ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kStagingFailed + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, e2e::kExitExtractionFailed);
    ExpectUnchanged();

    for (const char* command : {"list", "test"}) {
        const ProcessResult read = Zkarc({command, Native(Program())});
        EXPECT_EQ(read.exitCode, e2e::kZkarcFatal) << command;
        EXPECT_NE(read.output.find("damaged removal list"), std::string::npos)
            << command << ": " << read.output;
    }
}

TEST_F(DeltaUpdate, ZkarcNamesTheBaseAndEveryRemoval) {
    MakeDelta(removals_);
    const ProcessResult list = Zkarc({"list", Native(Program())});
    EXPECT_EQ(list.exitCode, e2e::kZkarcOk) << list.output;
    const std::string output = list.output;
    EXPECT_NE(output.find("Base:            Tamberly 95 1.00\n"), std::string::npos) << output;
    for (const std::string& name :
         {e2e::Shown("OLD.TXT"), e2e::Shown("GONE\\A.TXT"), e2e::Shown("GONE\\")}) {
        EXPECT_NE(output.find(std::string(10, ' ') + "  removed              " + name + "\n"),
                  std::string::npos)
            << name << " in\n"
            << output;
    }
    // After the entries, in their columns; counted in the closing line.
    EXPECT_LT(output.find("NEW.TXT\n"), output.find("removed"));
    EXPECT_NE(output.find("1 entries, 6 removals\n"), std::string::npos) << output;

    const ProcessResult test = Zkarc({"test", "-v", Native(Program())});
    EXPECT_EQ(test.exitCode, e2e::kZkarcOk) << test.output;
    EXPECT_NE(test.output.find("Base:            Tamberly 95 1.00\n"), std::string::npos);
    EXPECT_NE(test.output.find("removed  " + e2e::Shown("KEEP\\B.TXT") + "\n"), std::string::npos)
        << test.output;
    EXPECT_NE(test.output.find("removed  " + e2e::Shown("KEEP\\") + "\n"), std::string::npos)
        << test.output;

    // A program that is no delta update says nothing of removals.
    ASSERT_TRUE(e2e::MakeUpdateProgram(
        archive_test::MakeArchive({archive_test::Entry("NEW.TXT", archive_test::Bytes("n"))}),
        Program()));
    const ProcessResult full = Zkarc({"list", Native(Program())});
    EXPECT_EQ(full.output.find("removed"), std::string::npos) << full.output;
    EXPECT_EQ(full.output.find("Base:"), std::string::npos) << full.output;
    EXPECT_NE(full.output.find("1 entries\n"), std::string::npos) << full.output;
}

}  // namespace
