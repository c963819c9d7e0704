// The one way extracted files are written: output paths made from stored names, the destination
// walked through held directories that stay held while the paths share them, and a staged file
// beside its target that only a rename puts in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/output_path.h"
#include "output/output_tree.h"
#include "output/staged_file.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using platform::PathKind;

bool WriteText(const std::string& path, const std::string& text) {
    return test_support::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> bytes;
    return test_support::ReadBytes(path, bytes) ? std::string(bytes.begin(), bytes.end())
                                                : std::string("<missing>");
}

// ---- Output paths ----------------------------------------------------------------------------

struct PathCase {
    std::string stored;
    int32_t useStoredPath;
    const char* relative;  // nullptr: refused
    const char* directories;
};

class OutputPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(OutputPathTest, IsTheStoredNameBelowTheDestination) {
    OutputPath path;
    const bool made = MakeOutputPath("DEST", GetParam().stored, GetParam().useStoredPath, &path);
    ASSERT_EQ(made, GetParam().relative != nullptr);
    if (!made) return;
    EXPECT_EQ(path.relative, GetParam().relative);
    EXPECT_EQ(std::string(path.directories()), GetParam().directories);
    EXPECT_EQ(std::string(path.directories()) + path.leafName(), path.relative);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputPathTest,
                         testing::Values(PathCase{"F.TXT", 1, "F.TXT", ""},
                                         PathCase{"\\SUB\\DEEP\\F.TXT", 1, "SUB\\DEEP\\F.TXT",
                                                  "SUB\\DEEP\\"},
                                         PathCase{"SUB\\DEEP\\F.TXT", 0, "F.TXT", ""},
                                         PathCase{"..\\F.TXT", 1, nullptr, ""},
                                         PathCase{std::string("OK\0..\\F", 7), 1, nullptr, ""}));

// Both the stored form and the converted one must fit into 512 bytes with the destination.
TEST(OutputPath, FitsIntoThePathBuffer) {
    OutputPath path;
    EXPECT_TRUE(MakeOutputPath("DEST", std::string(506, 'A'), 1, &path));  // 511 and a NUL
    EXPECT_EQ(path.relative, std::string(506, 'A'));
    EXPECT_FALSE(MakeOutputPath("DEST", std::string(507, 'A'), 1, &path));
}

TEST(OutputPath, FitsAsConvertedToo) {
    // 300 bytes of code page 437 letters that take two bytes each in UTF-8 (POSIX).
    OutputPath path;
    const bool made = MakeOutputPath("DEST", std::string(300, '\x81'), 1, &path);
#ifdef _WIN32
    EXPECT_TRUE(made);  // one byte each in the ANSI code page
#else
    EXPECT_FALSE(made);
#endif
}

TEST(OutputPath, SplitsAJournalsPathAtItsLastBackslash) {
    const OutputPath path = SplitOutputPath("A\\B C\\D.TXT");
    EXPECT_EQ(std::string(path.directories()), "A\\B C\\");
    EXPECT_STREQ(path.leafName(), "D.TXT");
    EXPECT_EQ(SplitOutputPath("D.TXT").leaf, 0u);
}

// ---- The tree --------------------------------------------------------------------------------

class OutputTreeTest : public testing::Test {
  protected:
    OutputPath Path(const std::string& relative) { return SplitOutputPath(relative); }
    test_support::TempDir dir_;
    std::string out_ = dir_ / "out";
};

TEST_F(OutputTreeTest, MakesTheDestinationAndTheDirectoriesOnlyWhenAsked) {
    OutputTree tree(out_.c_str());
    size_t missingFrom = 0;
    EXPECT_EQ(tree.DirectoryOf(Path("A\\B\\F.TXT"), false, &missingFrom), nullptr);
    EXPECT_EQ(missingFrom, 0u);  // the destination itself is missing
    EXPECT_FALSE(test_support::Exists(out_));
    ASSERT_NE(tree.DirectoryOf(Path("A\\F.TXT"), true), nullptr);
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(out_ + "\\A"));
    EXPECT_EQ(tree.DirectoryOf(Path("A\\B\\C\\F.TXT"), false, &missingFrom), nullptr);
    EXPECT_EQ(missingFrom, 2u);  // "B"
    EXPECT_FALSE(test_support::Exists(out_ + "\\A\\B"));
}

TEST_F(OutputTreeTest, SaysWhenSomethingElseIsInTheWay) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_));
    ASSERT_TRUE(WriteText(out_ + "\\A", "a file where a directory should be"));
    OutputTree tree(out_.c_str());
    size_t missingFrom = 0;
    EXPECT_EQ(tree.DirectoryOf(Path("A\\B\\F.TXT"), false, &missingFrom), nullptr);
    EXPECT_EQ(missingFrom, std::string::npos);
    EXPECT_EQ(tree.DirectoryOf(Path("A\\B\\F.TXT"), true), nullptr);
    // The tree stays usable for other paths.
    EXPECT_NE(tree.DirectoryOf(Path("C\\F.TXT"), true), nullptr);
}

// The directories that two paths share are not walked again: the second file goes into the
// directory held, whatever happened to its name meanwhile (POSIX; on Win32 the held directory
// cannot be renamed at all, or the file is refused where a system renames it all the same).
TEST_F(OutputTreeTest, KeepsTheSharedDirectoriesHeld) {
    OutputTree tree(out_.c_str());
    const platform::HeldDirectory* first = tree.DirectoryOf(Path("A\\B\\ONE"), true);
    ASSERT_NE(first, nullptr);
    const bool renamed = std::rename(test_support::Native(out_ + "\\A").c_str(),
                                     test_support::Native(out_ + "\\MOVED").c_str()) == 0;
    const platform::HeldDirectory* second = tree.DirectoryOf(Path("A\\B\\TWO"), false);
    ASSERT_EQ(second, first);
    platform::FileHandle file = second->CreateNewFile("TWO", nullptr);
#ifdef _WIN32
    if (renamed) {
        // A system that renames a held directory all the same (Wine does): the file would not
        // come into the directory held, so it is refused and nothing is left anywhere.
        EXPECT_EQ(file, platform::kNoFile);
        EXPECT_FALSE(test_support::Exists(out_ + "\\MOVED\\B\\TWO"));
        EXPECT_FALSE(test_support::Exists(out_ + "\\A\\B\\TWO"));
        return;
    }
    ASSERT_NE(file, platform::kNoFile);
    platform::CloseFile(file);
    EXPECT_TRUE(test_support::Exists(out_ + "\\A\\B\\TWO"));
#else
    ASSERT_NE(file, platform::kNoFile);
    platform::CloseFile(file);
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(test_support::Exists(out_ + "\\MOVED\\B\\TWO"));
    // A path that leaves B goes back up through the held A, never through its old name.
    const platform::HeldDirectory* third = tree.DirectoryOf(Path("A\\C\\THREE"), true);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(out_ + "\\MOVED\\C"));
    EXPECT_FALSE(test_support::Exists(out_ + "\\A"));
#endif
}

// ---- Staged files ----------------------------------------------------------------------------

class StagedFileTest : public OutputTreeTest {
  protected:
    void SetUp() override { ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_)); }
    // Writes text through a staged file for relative and puts it in place.
    bool Extract(OutputTree& tree, const std::string& relative, const std::string& text) {
        const OutputPath path = Path(relative);
        StagedFile file(tree, path);
        if (!file.CreateUnderNewName()) return false;
        const OutputTarget target = file.Target();
        if (target.write(target.context, reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<uint32_t>(text.size())) != text.size()) {
            return false;
        }
        return file.Finish(0, 0, true) && file.PutInPlace();
    }
};

TEST_F(StagedFileTest, ReplacesAFileOnlyWhenItIsWhole) {
    ASSERT_TRUE(WriteText(out_ + "\\F.TXT", "old"));
    OutputTree tree(out_.c_str());
    const OutputPath path = Path("F.TXT");
    {
        StagedFile file(tree, path);
        ASSERT_TRUE(file.Create("~zkstaged.new"));
        EXPECT_TRUE(file.replacing());
        EXPECT_EQ(ReadText(out_ + "\\F.TXT"), "old");
        EXPECT_TRUE(test_support::Exists(out_ + "\\~zkstaged.new"));
    }  // neither put in place nor kept: discarded
    EXPECT_FALSE(test_support::Exists(out_ + "\\~zkstaged.new"));
    EXPECT_EQ(ReadText(out_ + "\\F.TXT"), "old");
    EXPECT_TRUE(Extract(tree, "F.TXT", "new"));
    EXPECT_TRUE(Extract(tree, "SUB\\G.TXT", "made"));
    EXPECT_EQ(ReadText(out_ + "\\F.TXT"), "new");
    EXPECT_EQ(ReadText(out_ + "\\SUB\\G.TXT"), "made");
}

TEST_F(StagedFileTest, RefusesWhatIsNoPlainWritableFile) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_ + "\\DIR"));
    ASSERT_TRUE(WriteText(out_ + "\\F.TXT", "old"));
    OutputTree tree(out_.c_str());
    const OutputPath directory = Path("DIR");
    StagedFile atDirectory(tree, directory);
    EXPECT_FALSE(atDirectory.Create("~zk1.new"));
    // The name that must be free (a backup's) is taken.
    const OutputPath file = Path("F.TXT");
    ASSERT_TRUE(WriteText(out_ + "\\~zk2.old", "taken"));
    StagedFile blocked(tree, file);
    EXPECT_FALSE(blocked.Create("~zk2.new", "~zk2.old"));
    EXPECT_FALSE(test_support::Exists(out_ + "\\~zk1.new"));
    EXPECT_FALSE(test_support::Exists(out_ + "\\~zk2.new"));
}

// With a backup name, what is at the target moves there first; only a plain file may be.
TEST_F(StagedFileTest, KeepsTheReplacedFileAsTheBackupWhenAsked) {
    ASSERT_TRUE(WriteText(out_ + "\\F.TXT", "old"));
    OutputTree tree(out_.c_str());
    const OutputPath path = Path("F.TXT");
    StagedFile file(tree, path);
    ASSERT_TRUE(file.Create("~zk3.new", "~zk3.old"));
    ASSERT_TRUE(file.Finish(0, 0, false));
    file.Keep();
    ASSERT_TRUE(PutStagedInPlace(tree, path, "~zk3.new", "~zk3.old"));
    EXPECT_EQ(ReadText(out_ + "\\~zk3.old"), "old");
    EXPECT_FALSE(test_support::Exists(out_ + "\\~zk3.new"));

    // A directory at the target is never moved.
    ASSERT_TRUE(WriteText(out_ + "\\~zk4.new", "staged"));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out_ + "\\D"));
    EXPECT_FALSE(PutStagedInPlace(tree, Path("D"), "~zk4.new", "~zk4.old"));
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(out_ + "\\D"));
    EXPECT_FALSE(test_support::Exists(out_ + "\\~zk4.old"));
    EXPECT_TRUE(RemoveStaged(tree, Path("D"), "~zk4.new"));
    EXPECT_FALSE(test_support::Exists(out_ + "\\~zk4.new"));
}

}  // namespace
