// The update program run for real, with the answer piped in: the version check against real
// program files, the staging, the extraction beside the program, the reports and the exit
// statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "install/journal.h"
#include "installation_fixture.h"
#include "support/run_journal.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using e2e::kExitExtractionFailed;
using e2e::kExitNoAnswer;
using e2e::kExitNotConfirmed;
using e2e::kExitSuccess;
using e2e::kIntroduction;
using test_support::Exists;
using test_support::ProcessOptions;
using test_support::ProcessResult;

// A product installation (see e2e::Installation) into which each test puts the update program
// and usually the product.
class UpdateRun : public e2e::Installation {
  protected:
    std::string Staged() const { return temp() + "\\TEMPPAQ.Q"; }

    void InstallProgram(const std::string& from = e2e::TamupdFile()) {
        ASSERT_TRUE(e2e::CopyFileBytes(from, Program()));
#ifndef _WIN32
        ::chmod(test_support::Native(Program()).c_str(), 0755);
#endif
    }
    void InstallProduct(const std::string& variant = "right",
                        const std::string& name = "TAMBERLY.EXE") {
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile(variant), InApp(name)));
    }

    // Only the program and the product: nothing was extracted.
    void ExpectNothingExtracted() {
        for (const std::string& name : e2e::PayloadNames()) {
            EXPECT_FALSE(Exists(InApp(name))) << name;
        }
    }
};

TEST_F(UpdateRun, ExtractsEveryFileBesideTheProgram) {
    InstallProgram();
    InstallProduct();
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    EXPECT_EQ(run.exitCode, kExitSuccess);
    for (const std::string& name : e2e::PayloadNames()) {
        std::vector<uint8_t> expected = e2e::FileBytes(e2e::PayloadSourceDir() + "\\" + name);
        ASSERT_FALSE(expected.empty()) << name;
        EXPECT_EQ(e2e::FileBytes(InApp(name)), expected) << name;
    }
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(InApp("TEMPLATE")));
    // Beside the program, not in the current directory; and the staged archive is gone.
    EXPECT_EQ(archive_test::ListTree(elsewhere()), std::vector<std::string>{});
    EXPECT_EQ(archive_test::ListTree(temp()), std::vector<std::string>{});
}

TEST_F(UpdateRun, GivesEachFileItsStoredDate) {
    ArchiveWriterEntry dated = archive_test::Entry("DATED.TXT", archive_test::Bytes("dated\n"));
    dated.dosDate = DosDate(1995, 10, 11);
    dated.dosTime = DosTime(9, 50, 0);
    ArchiveWriterEntry deep =
        archive_test::Entry("SUB\\DEEP\\F.TXT", archive_test::Bytes("deep\n"));
    deep.dosDate = DosDate(2001, 2, 3);
    deep.dosTime = DosTime(4, 5, 6);
    ASSERT_TRUE(e2e::MakeUpdateProgram(archive_test::MakeArchive({dated, deep}), Program()));
    InstallProduct();

    ProcessResult run = Run("Y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + "DATED.TXT\n" +
                              e2e::Shown("SUB\\DEEP\\F.TXT") + "\n" + e2e::kSuccess);
    EXPECT_EQ(run.exitCode, kExitSuccess);
    EXPECT_EQ(archive_test::LocalWriteTime(InApp("DATED.TXT")),
              (std::vector<int>{1995, 10, 11, 9, 50, 0}));
    EXPECT_EQ(archive_test::LocalWriteTime(InApp("SUB\\DEEP\\F.TXT")),
              (std::vector<int>{2001, 2, 3, 4, 5, 6}));
    EXPECT_EQ(archive_test::ReadText(InApp("SUB\\DEEP\\F.TXT")), "deep\n");
}

TEST_F(UpdateRun, PrintsStoredNamesForTheConsole) {
    // Stored names are code page 437: 0x82 is e with acute accent, 0x9A is U with diaeresis.
    ASSERT_TRUE(e2e::MakeUpdateProgram(
        archive_test::MakeArchive({archive_test::Entry("CAF\x82\\\x9a"
                                                       "BER.TXT",
                                                       archive_test::Bytes("x"))}),
        Program()));
    InstallProduct();
    ProcessResult run = Run("y");
#ifdef _WIN32
    const std::string shown =
        "CAF\x82\\\x9a"
        "BER.TXT";  // the console shows code page 437 itself
#else
    const std::string shown =
        "CAF\xc3\xa9/\xc3\x9c"
        "BER.TXT";  // UTF-8, and the separator POSIX shows
#endif
    EXPECT_EQ(run.output, std::string(kIntroduction) + shown + "\n" + e2e::kSuccess);
    EXPECT_EQ(run.exitCode, kExitSuccess);
}

TEST_F(UpdateRun, AnEmptyArchiveReportsSuccessAlone) {
    ASSERT_TRUE(e2e::MakeUpdateProgram(archive_test::MakeArchive({}), Program()));
    InstallProduct();
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kSuccess);
    EXPECT_EQ(run.exitCode, kExitSuccess);
}

// The archive is staged in a private directory of its own: a file at TEMPPAQ.Q in the
// temporary directory (someone else's, perhaps) neither blocks the run nor is touched by it.
TEST_F(UpdateRun, LeavesAFileAtTheTemporaryNameAlone) {
    InstallProgram();
    InstallProduct();
    const std::vector<uint8_t> stale = test_support::PatternBytes(100000, 3);
    ASSERT_TRUE(test_support::WriteBytes(Staged(), stale));
    test_support::ProcessResult run = Run("y");
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    EXPECT_EQ(run.exitCode, kExitSuccess);
    EXPECT_EQ(e2e::FileBytes(Staged()), stale);
    EXPECT_EQ(archive_test::ListTree(temp()), std::vector<std::string>{"TEMPPAQ.Q"});
}

#ifndef _WIN32
TEST_F(UpdateRun, NeverFollowsALinkPlantedAtTheTemporaryName) {
    InstallProgram();
    InstallProduct();
    const std::string victim = dir_ / "victim.txt";
    ASSERT_TRUE(archive_test::WriteText(victim, "precious"));
    ASSERT_EQ(
        ::symlink(test_support::Native(victim).c_str(), test_support::Native(Staged()).c_str()), 0);
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    EXPECT_EQ(run.exitCode, kExitSuccess);
    EXPECT_EQ(archive_test::ReadText(victim), "precious");
    struct stat info;
    EXPECT_EQ(::lstat(test_support::Native(Staged()).c_str(), &info), 0) << "link left alone";
}
#endif

// Three entries, the second with a wrong checksum: the first is staged, the second fails, the
// third is never reached, and no installed file is changed. brokenExists: the second entry's
// file was installed before.
class FailingEntry : public UpdateRun, public testing::WithParamInterface<bool> {};

TEST_P(FailingEntry, StopsThereAndLeavesTheInstalledFiles) {
    const bool brokenExists = GetParam();
    const std::string brokenName = brokenExists ? "TAMBERLY.INI" : "NEW.DAT";
    ASSERT_TRUE(e2e::MakeUpdateProgram(
        archive_test::MakeArchiveWithBrokenChecksum(
            {archive_test::Entry("FIRST.TXT", archive_test::Bytes("first, new\n")),
             archive_test::Entry(brokenName, archive_test::Bytes("[Tamberly]\nVersion=1.01\n")),
             archive_test::Entry("THIRD.TXT", archive_test::Bytes("third, new\n"))},
            1),
        Program()));
    InstallProduct();
    if (brokenExists) {
        ASSERT_TRUE(archive_test::WriteText(InApp(brokenName), "installed\n"));
    }
    ASSERT_TRUE(archive_test::WriteText(InApp("THIRD.TXT"), "third, installed\n"));
    const std::vector<uint8_t> product = e2e::FileBytes(InApp("TAMBERLY.EXE"));

    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + "FIRST.TXT\n" + brokenName +
                              "  ***** EXTRACT FAILED *****\n" + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    EXPECT_FALSE(Exists(InApp("FIRST.TXT")));
    if (brokenExists) {
        EXPECT_EQ(archive_test::ReadText(InApp(brokenName)), "installed\n");
    } else {
        EXPECT_FALSE(Exists(InApp(brokenName)));
    }
    EXPECT_EQ(archive_test::ReadText(InApp("THIRD.TXT")), "third, installed\n");
    EXPECT_EQ(e2e::FileBytes(InApp("TAMBERLY.EXE")), product);
    EXPECT_EQ(archive_test::ListTree(temp()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(BrokenEntryFile, FailingEntry, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "existed" : "new";
                         });

TEST_F(UpdateRun, AnArchiveThatCannotBeOpenedPrintsMessage8AndTheClosingLine) {
    std::vector<uint8_t> notAnArchive = archive_test::Bytes("PK this is something else");
    ASSERT_TRUE(e2e::MakeUpdateProgram(notAnArchive, Program()));
    InstallProduct();
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kStagingFailed + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    EXPECT_EQ(archive_test::ListTree(temp()), std::vector<std::string>{});
}

TEST_F(UpdateRun, WithoutAnArchivePrintsMessage8AndStagesNothing) {
    InstallProgram(e2e::StubFile());
    InstallProduct();
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kStagingFailed + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    EXPECT_EQ(archive_test::ListTree(temp()), std::vector<std::string>{});
}

TEST_F(UpdateRun, ATemporaryDirectoryThatIsMissingFailsTheStaging) {
    InstallProgram();
    InstallProduct();
    ProcessResult run = Run("y", dir_ / "missing");
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kStagingFailed + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    ExpectNothingExtracted();
}

#ifndef _WIN32
// Temporary directories near the 260-character limit of the temporary path.
class LongTemporaryDirectory : public UpdateRun {
  protected:
    // A directory below temp() whose path (without trailing '/') has exactly length characters.
    std::string DirectoryOfLength(size_t length) {
        std::string path = test_support::Native(temp());
        size_t remaining = length - path.size();
        while (remaining > 101) {
            path += "/" + std::string(99, 'd');
            ::mkdir(path.c_str(), 0700);
            remaining -= 100;
        }
        path += "/" + std::string(remaining - 1, 'e');
        ::mkdir(path.c_str(), 0700);
        EXPECT_EQ(path.size(), length);
        return path;
    }

    // Installs the program and the product, and runs with a "Y" and this temporary directory.
    test_support::ProcessResult RunWithTemporaryDirectory(const std::string& directory) {
        InstallProgram();
        InstallProduct();
        test_support::ProcessOptions options;
        options.program = Program();
        options.input = "y";
        options.tempDir = directory + "/";
        return test_support::RunProcess(options);
    }
};

TEST_F(LongTemporaryDirectory, WithoutRoomForTheNameFailsWithMessage8) {
    InstallProgram();
    InstallProduct();
    ProcessResult run = Run("y", DirectoryOfLength(250));
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kStagingFailed + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    ExpectNothingExtracted();
}

// The private directory (13 characters with its separator) and the name (10) must fit into
// 259 characters with the temporary directory: 236 fits, 237 does not.
TEST_F(LongTemporaryDirectory, WithoutRoomForThePrivateDirectoryFailsWithMessage8) {
    const std::string directory = DirectoryOfLength(237);
    test_support::ProcessResult run = RunWithTemporaryDirectory(directory);
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kStagingFailed + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    EXPECT_EQ(archive_test::ListTree(directory), std::vector<std::string>{});
    ExpectNothingExtracted();
}

TEST_F(LongTemporaryDirectory, JustFittingIsStagedExtractedAndRemoved) {
    const std::string directory = DirectoryOfLength(236);
    test_support::ProcessResult run = RunWithTemporaryDirectory(directory);
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    EXPECT_EQ(run.exitCode, kExitSuccess);
    EXPECT_EQ(archive_test::ListTree(directory), std::vector<std::string>{});
}
#endif

// ---- The version check against real program files -----------------------------------------

struct ProductCase {
    const char* variant;  // nullptr: no product file at all
    const char* fileName;
    bool confirmed;
};

class VersionCheck : public UpdateRun, public testing::WithParamInterface<ProductCase> {};

TEST_P(VersionCheck, ConfirmsOnlyTheExactNameAndVersion) {
    InstallProgram();
    if (GetParam().variant) InstallProduct(GetParam().variant, GetParam().fileName);
    ProcessResult run = Run("y");
    if (GetParam().confirmed) {
        EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
        EXPECT_EQ(run.exitCode, kExitSuccess);
    } else {
        EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kNotConfirmed);
        EXPECT_EQ(run.exitCode, kExitNotConfirmed);
        ExpectNothingExtracted();
    }
    EXPECT_EQ(archive_test::ListTree(temp()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Products, VersionCheck,
                         testing::Values(ProductCase{"right", "TAMBERLY.EXE", true},
                                         ProductCase{"right", "tamberly.exe", true},
                                         ProductCase{"right", "Tamberly.Exe", true},
                                         ProductCase{"name_case", "TAMBERLY.EXE", false},
                                         ProductCase{"name_blank", "TAMBERLY.EXE", false},
                                         ProductCase{"version_short", "TAMBERLY.EXE", false},
                                         ProductCase{"version_suffix", "TAMBERLY.EXE", false},
                                         ProductCase{"no_version", "TAMBERLY.EXE", false},
                                         ProductCase{nullptr, "", false}),
                         [](const testing::TestParamInfo<ProductCase>& info) {
                             if (!info.param.variant) return std::string("no_file");
                             std::string name =
                                 std::string(info.param.variant) + "_" + info.param.fileName;
                             for (char& c : name) {
                                 if (c == '.') c = '_';
                             }
                             return name;
                         });

// The product is looked for in the program's own directory, where the files go, and nowhere
// else: a right one in the current directory or in a directory on the search path does not
// stand in for one that is missing or wrong there, and nothing is extracted anywhere.
struct ElsewhereCase {
    const char* name;
    const char* beside;  // the product variant beside the program; nullptr: none
    bool onSearchPath;   // the right product on the search path, else in the current directory
};

class ProductElsewhere : public UpdateRun, public testing::WithParamInterface<ElsewhereCase> {};

TEST_P(ProductElsewhere, NeverStandsInForTheOneBesideTheProgram) {
    InstallProgram();
    if (GetParam().beside) InstallProduct(GetParam().beside);
    const std::string searched = dir_ / "searched";
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(searched));
    const std::string place = GetParam().onSearchPath ? searched : elsewhere();
    ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), place + "\\TAMBERLY.EXE"));
    const char* path = std::getenv("PATH");
#ifdef _WIN32
    const std::string searchPath = searched + ";" + (path ? path : "");
#else
    const std::string searchPath = test_support::Native(searched) + ":" + (path ? path : "");
#endif
    const e2e::ScopedVariable variable("PATH", GetParam().onSearchPath ? searchPath.c_str() : path);
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kNotConfirmed);
    EXPECT_EQ(run.exitCode, kExitNotConfirmed);
    ExpectNothingExtracted();
    EXPECT_FALSE(Exists(place + "\\README.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Places, ProductElsewhere,
    testing::Values(ElsewhereCase{"MissingRightInTheCurrentDirectory", nullptr, false},
                    ElsewhereCase{"WrongRightInTheCurrentDirectory", "version_short", false},
                    ElsewhereCase{"MissingRightOnTheSearchPath", nullptr, true},
                    ElsewhereCase{"WrongRightOnTheSearchPath", "name_case", true}),
    [](const testing::TestParamInfo<ElsewhereCase>& info) { return std::string(info.param.name); });

// ---- The dialogue with piped input ----------------------------------------------------------

struct AnswerCase {
    const char* input;
    const char* after;  // what follows the introduction; nullptr: the success report
    int exitCode;
};

class PipedAnswer : public UpdateRun, public testing::WithParamInterface<AnswerCase> {};

TEST_P(PipedAnswer, IsReadByteByByte) {
    InstallProgram();
    InstallProduct();
    ProcessResult run = Run(GetParam().input);
    const std::string after = GetParam().after ? GetParam().after : e2e::SuccessReport();
    EXPECT_EQ(run.output, kIntroduction + after);
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
    if (GetParam().exitCode != kExitSuccess || GetParam().after) ExpectNothingExtracted();
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipedAnswer,
                         testing::Values(AnswerCase{"n", "", kExitSuccess},
                                         AnswerCase{"N", "", kExitSuccess},
                                         AnswerCase{"ab1 \r\n\x1b[Ay", nullptr, kExitSuccess},
                                         // the first answer counts
                                         AnswerCase{"x\nn\ny\n", "", kExitSuccess},
                                         // no input at all
                                         AnswerCase{"", e2e::kNoAnswer, kExitNoAnswer},
                                         AnswerCase{"yes", nullptr, kExitSuccess},
                                         AnswerCase{"what?\n", e2e::kNoAnswer, kExitNoAnswer}));

#ifndef _WIN32
// (Under Wine a child given INVALID_HANDLE_VALUE as its input finds no handle instead, and so
// ends with "No answer could be read.": this path is checked on POSIX only.)
TEST_F(UpdateRun, WithoutAnInputHandleSaysSoWithoutNewline) {
    InstallProgram();
    InstallProduct();
    ProcessOptions options = Options("");
    options.noInput = true;
    ProcessResult run = test_support::RunProcess(options);
    EXPECT_EQ(run.output, std::string(kIntroduction) + "Error trying to read user response.");
    EXPECT_EQ(run.exitCode, kExitNoAnswer);
    ExpectNothingExtracted();
}
#endif

struct UsageCase {
    const char* argv0;
    std::vector<std::string> arguments;
    const char* shownName;
};

class Usage : public UpdateRun, public testing::WithParamInterface<UsageCase> {};

// The usage path touches nothing: a journal of a killed run stays as it is, for the run
// without arguments to undo.
TEST_P(Usage, AnyArgumentShowsTheNameAfterTheLastBackslash) {
    InstallProgram();
    InstallProduct();
    const std::string backup = test_journal::RunName("1.old");
    ASSERT_TRUE(archive_test::WriteText(InApp(backup), "the installed one\n"));
    ASSERT_TRUE(archive_test::WriteText(InApp("README.TXT"), "the new one\n"));
    ASSERT_TRUE(archive_test::WriteText(InApp("NEW.TXT"), "new\n"));
    Journal journal = test_journal::JournalFor(test_support::Native(app()));
    journal.files.push_back(test_journal::ExistingTarget(
        "README.TXT", test_journal::RunName("1.new"), backup, test_support::Native(InApp(backup))));
    journal.files.push_back(
        {"NEW.TXT", test_journal::RunName("2.new"), test_journal::RunName("2.old"), false, {}});
    const std::string journalName = JournalFileName(test_journal::kToken, JournalState::InForce);
    ASSERT_TRUE(archive_test::WriteText(InApp(journalName), FormatJournal(journal)));
#ifndef _WIN32
    ::chmod(test_support::Native(InApp(journalName)).c_str(), 0600);
#endif
    const std::vector<std::string> before = archive_test::ListTree(app());
    const std::string journalText = archive_test::ReadText(InApp(journalName));
    ProcessOptions options = Options();
    options.argv0 = GetParam().argv0;
    options.arguments = GetParam().arguments;
    ProcessResult run = test_support::RunProcess(options);
    EXPECT_EQ(run.output, std::string(e2e::kBanner) + "Usage:  " + GetParam().shownName +
                              "\n\n      Any parameter will cause this message.\n");
    EXPECT_EQ(run.exitCode, kExitSuccess);
    EXPECT_EQ(archive_test::ListTree(app()), before);
    EXPECT_EQ(archive_test::ReadText(InApp(journalName)), journalText);
    EXPECT_EQ(archive_test::ReadText(InApp("README.TXT")), "the new one\n");
    EXPECT_EQ(archive_test::ReadText(InApp("NEW.TXT")), "new\n");

    // Run without arguments, the program obeys that journal of its own: it undoes the run.
    ProcessResult undone = Run("n");
    EXPECT_EQ(undone.output, std::string(e2e::kBanner) + e2e::kRolledBack +
                                 (kIntroduction + std::strlen(e2e::kBanner)));
    EXPECT_EQ(archive_test::ReadText(InApp("README.TXT")), "the installed one\n");
    EXPECT_FALSE(Exists(InApp("NEW.TXT")));
    EXPECT_FALSE(Exists(InApp(journalName)));
}

#ifdef _WIN32
// Forward slashes are no separators on Win32.
constexpr const char* kSlashedName = "./updates/patch";
#else
// POSIX separators become backslashes first.
constexpr const char* kSlashedName = "patch";
#endif

INSTANTIATE_TEST_SUITE_P(Arguments, Usage,
                         testing::Values(UsageCase{"C:\\UPDATES\\PATCH.EXE", {"x"}, "PATCH.EXE"},
                                         UsageCase{"C:\\UPDATES\\PATCH.EXE", {""}, "PATCH.EXE"},
                                         UsageCase{"PATCH", {"/?", "more"}, "PATCH"},
                                         UsageCase{"./updates/patch", {"-h"}, kSlashedName}));

}  // namespace
