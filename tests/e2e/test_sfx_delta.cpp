// A delta update made with zkarc sfx --since in the new release's directory against the old
// release as installed: it carries only the new and changed files, names what it leaves out and
// what it removes, installs onto the old release and is refused by the release it made.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "exit_codes.h"
#include "installation_fixture.h"
#include "support/test_support.h"
#include "tools/zkarc_test_fixture.h"

namespace {

using test_support::Native;
using test_support::ProcessResult;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAreArray;
using Names = std::vector<std::string>;
namespace fs = std::filesystem;

std::vector<uint8_t> Text(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The stand-in product's file of each release: 2.10's checks as ACME.EXE "Acme" 2.10; 2.11's
// is another program with other version information, as a new release's would be.
const char* const kOldProduct = "acme/ACME.EXE";
const char* const kNewProduct = "right/TAMBERLY.EXE";

// Release 2.10 installed in old/ (and in app/, where the update runs), release 2.11 in new/.
class DeltaUpdate : public e2e::Installation {
  protected:
    struct File {
        std::string name;  // stored form
        std::string oldText;
        std::string newText;  // empty: the release dropped it
    };

    void SetUp() override {
        e2e::Installation::SetUp();
        for (const File& file : files_) {
            if (!file.oldText.empty()) {
                Write(oldDir() + "\\" + file.name, file.oldText);
                Write(InApp(file.name), file.oldText);
            }
            if (!file.newText.empty()) Write(newDir() + "\\" + file.name, file.newText);
        }
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductDirFile(kOldProduct), oldDir() + "\\ACME.EXE"));
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductDirFile(kOldProduct), InApp("ACME.EXE")));
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductDirFile(kNewProduct), newDir() + "\\ACME.EXE"));
    }

    static void Write(const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(Native(path)).parent_path());
        ASSERT_TRUE(test_support::WriteBytes(path, Text(text)));
    }

    std::string oldDir() const { return dir_ / "old"; }
    std::string newDir() const { return dir_ / "new"; }

    ProcessResult Zkarc(const std::vector<std::string>& arguments) {
        test_support::ProcessOptions options;
        options.program = e2e::ZkarcFile();
        options.arguments = arguments;
        options.workDir = newDir();
        options.separateErrors = true;
        return test_support::RunProcess(options);
    }

    // zkarc sfx PROGRAM . --since ../old --product-from ../old/ACME.EXE, run in new/.
    ProcessResult MakeDelta() {
        return Zkarc({"sfx", Native(Program()), ".", "--since", "../old", "--product-from",
                      "../old/ACME.EXE", "--display-name", "Acme Widget 2", "--stub",
                      Native(e2e::TamupdFile())});
    }

    // The stored names the program carries.
    Names Carried() {
        const ProcessResult listed = Zkarc({"l", "--stored-names", Native(Program())});
        EXPECT_EQ(listed.exitCode, 0) << listed.errors;
        return zkarc_test::NamesListed(listed.output);
    }

    const std::vector<File> files_ = {
        {"README.TXT", "read me\n", "read me\n"},
        {"DATA\\TABLE.DAT", "table 1\n", "table 2\n"},
        {"DATA\\SAME.DAT", "same bytes\n", "same bytes\n"},
        {"DATA\\NEW.DAT", "", "new in 2.11\n"},
        {"DATA\\GONE.DAT", "dropped in 2.11\n", ""},
        {"OLDDOCS\\A.TXT", "a\n", ""},
        {"OLDDOCS\\SUB\\B.TXT", "b\n", ""},
    };
};

TEST_F(DeltaUpdate, CarriesOnlyWhatChangedAndNamesWhatItRemoves) {
    const ProcessResult made = MakeDelta();
    ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
    EXPECT_THAT(made.errors, Not(HasSubstr("not among the changed files")));

    Names carried = {"ACME.EXE"};
    size_t unchanged = 0;
    for (const File& file : files_) {
        if (!file.newText.empty() && file.newText != file.oldText) carried.push_back(file.name);
        if (!file.newText.empty() && file.newText == file.oldText) ++unchanged;
        if (file.newText.empty()) {
            EXPECT_THAT(made.output, HasSubstr("removes " + e2e::Shown(file.name) + "\n"));
        } else {
            EXPECT_THAT(made.output, Not(HasSubstr("removes " + e2e::Shown(file.name) + "\n")));
        }
    }
    EXPECT_THAT(made.output,
                HasSubstr(std::to_string(unchanged) + " files unchanged since ../old, left out\n"));
    EXPECT_THAT(made.output, HasSubstr("removes " + e2e::Shown("OLDDOCS\\SUB\\") + "\n"));
    EXPECT_THAT(made.output, HasSubstr("removes " + e2e::Shown("OLDDOCS\\") + "\n"));
    EXPECT_LT(made.output.find("removes " + e2e::Shown("OLDDOCS\\SUB\\")),
              made.output.find("removes " + e2e::Shown("OLDDOCS\\") + "\n"));
    EXPECT_THAT(made.output, Not(HasSubstr("removes " + e2e::Shown("DATA\\") + "\n")));
    EXPECT_THAT(Carried(), UnorderedElementsAreArray(carried));
}

// Installed onto 2.10 it brings the changed files; the product file it installs has 2.11's
// version, so a second run of the same delta is refused.
TEST_F(DeltaUpdate, InstallsOntoTheOldReleaseOnceOnly) {
    const ProcessResult made = MakeDelta();
    ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
    ProcessResult run = Run("y");
    ASSERT_EQ(run.exitCode, e2e::kExitSuccess) << run.output;
    for (const File& file : files_) {
        if (file.newText.empty()) continue;
        EXPECT_EQ(e2e::FileBytes(InApp(file.name)), Text(file.newText)) << file.name;
    }
    EXPECT_EQ(e2e::FileBytes(InApp("ACME.EXE")), e2e::FileBytes(newDir() + "\\ACME.EXE"));
    run = Run("y");
    EXPECT_EQ(run.exitCode, e2e::kExitNotConfirmed) << run.output;
}

TEST_F(DeltaUpdate, NothingChangedStillMakesAProgramOfNoFiles) {
    ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductDirFile(kOldProduct), newDir() + "\\ACME.EXE"));
    for (const File& file : files_) {
        fs::remove(Native(newDir() + "\\" + file.name));
        if (!file.oldText.empty()) Write(newDir() + "\\" + file.name, file.oldText);
    }
    const ProcessResult made = MakeDelta();
    ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
    EXPECT_THAT(made.output, HasSubstr("with 0 entries"));
    // The product file kept its version: the program could run again, and sfx says so.
    EXPECT_THAT(made.errors, HasSubstr("ACME.EXE is not among the changed files"));
    EXPECT_THAT(made.output, Not(HasSubstr("removes ")));
    EXPECT_THAT(Carried(), testing::IsEmpty());
    const ProcessResult tested = Zkarc({"t", Native(Program())});
    EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
}

TEST_F(DeltaUpdate, AnOldReleaseThatIsNoDirectoryIsAUsageError) {
    for (const char* since : {"../missing", "../old/README.TXT"}) {
        const ProcessResult made = Zkarc({"sfx", Native(Program()), ".", "--since", since,
                                          "--product-from", "../old/ACME.EXE", "--display-name",
                                          "Acme Widget 2", "--stub", Native(e2e::TamupdFile())});
        EXPECT_EQ(made.exitCode, e2e::kZkarcUsage) << since;
        EXPECT_THAT(made.errors, HasSubstr(since)) << since;
        EXPECT_FALSE(test_support::Exists(Program())) << since;
    }
}

}  // namespace
