// The path utilities: taking paths apart (tables of cases) and making directories, both through
// a recording directory maker and on the real file system of the build.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/paths.h"
#include "support/test_support.h"

namespace {

using test_support::TempDir;

// ---- Taking paths apart ---------------------------------------------------------------------

struct PartCase {
    // expected is the text the result should hold; empty means an empty result.
    const char* path;
    const char* expected;
};

class DirectoryPartOf : public ::testing::TestWithParam<PartCase> {};

TEST_P(DirectoryPartOf, Path) {
    const PartCase& c = GetParam();
    char destination[64];
    // The destination is filled with 'x' first, so a result without its terminator would fail
    // STREQ.
    std::memset(destination, 'x', sizeof destination);
    EXPECT_EQ(DirectoryPart(destination, c.path), destination);
    EXPECT_STREQ(destination, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectoryPartOf,
    ::testing::Values(PartCase{"C:\\DIR\\FILE.EXT", "C:\\DIR"}, PartCase{"C:\\FILE.EXT", "C:\\"},
                      PartCase{"C:FILE.EXT", "C:"}, PartCase{"DIR\\FILE", "DIR"},
                      PartCase{"C:\\DIR\\", "C:\\DIR"},
                      PartCase{"\\\\SERVER\\SHARE\\FILE", "\\\\SERVER\\SHARE"},
                      PartCase{"FILE", ""}, PartCase{"\\FILE", ""}, PartCase{"", ""},
                      PartCase{"C:\\", "C:\\"}, PartCase{"A\\B\\C", "A\\B"}));

TEST(DirectoryPart, MayWorkInPlace) {
    char path[] = "C:\\DIR\\SUB\\FILE";
    // Source and destination may be the same buffer: the directory part only shortens the string.
    EXPECT_STREQ(DirectoryPart(path, path), "C:\\DIR\\SUB");
}

// The expected text is where the result points; it must lie inside the given string.
void ExpectPositionIn(const char* path, const char* result, const char* expected) {
    // The result must point into path, up to and including its terminator, not into a copy.
    ASSERT_GE(result, path);
    ASSERT_LE(result, path + std::strlen(path));
    EXPECT_STREQ(result, expected) << "in " << path;
}

class FileNamePartOf : public ::testing::TestWithParam<PartCase> {};

TEST_P(FileNamePartOf, Path) {
    const PartCase& c = GetParam();
    ExpectPositionIn(c.path, FileNamePart(c.path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FileNamePartOf,
                         ::testing::Values(PartCase{"C:\\DIR\\FILE.EXT", "FILE.EXT"},
                                           PartCase{"C:FILE", "FILE"}, PartCase{"FILE", "FILE"},
                                           PartCase{"DIR\\", ""},
                                           PartCase{"C:\\MY DIR\\FILE.EXT", "MY DIR\\FILE.EXT"},
                                           PartCase{"C:\\DIR\\MY FILE.EXT", "MY FILE.EXT"},
                                           PartCase{"", ""}, PartCase{"\\", ""}));

class ExtensionPartOf : public ::testing::TestWithParam<PartCase> {};

TEST_P(ExtensionPartOf, Path) {
    const PartCase& c = GetParam();
    ExpectPositionIn(c.path, ExtensionPart(c.path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ExtensionPartOf,
                         ::testing::Values(PartCase{"C:\\DIR\\FILE.EXT", "EXT"},
                                           PartCase{"ARCHIVE.TAR.Q", "TAR.Q"},
                                           PartCase{"C:\\DIR.X\\FILE", ""}, PartCase{"FILE", ""},
                                           PartCase{"C:\\MY DIR\\FILE.EXT", "EXT"},
                                           PartCase{"FILE.", ""}, PartCase{"C:\\A B.C", "C"}));

TEST(ExtensionPart, PointsAtTheTerminatorWhenThereIsNoDot) {
    const char* path = "C:\\DIR.X\\FILE";
    // With no dot the result is the terminator's address, not a null pointer.
    EXPECT_EQ(ExtensionPart(path), path + std::strlen(path));
}

TEST(PathParts, WritableOverloadsPointIntoTheSameString) {
    char path[] = "C:\\DIR\\FILE.EXT";
    // In "C:\\DIR\\FILE.EXT" the file name starts at index 7 and the extension at 12, just past
    // the dot at 11.
    EXPECT_EQ(FileNamePart(path), path + 7);
    EXPECT_EQ(ExtensionPart(path), path + 12);
}

#ifndef _WIN32
// On POSIX the system's code page is UTF-8: a multi-byte character is one step.
TEST(PathParts, StepThroughUtf8Characters) {
    const char* path =
        "C:\\R\xC3\x89SUM\xC3\x89\\F\xC3\x8E"
        "CHE.\xC3\xA9t\xC3\xA9";
    // Multi-byte sequences must not be split, so each part starts on a whole character.
    ExpectPositionIn(path, FileNamePart(path),
                     "F\xC3\x8E"
                     "CHE.\xC3\xA9t\xC3\xA9");
    ExpectPositionIn(path, ExtensionPart(path), "\xC3\xA9t\xC3\xA9");
    char destination[64];
    EXPECT_STREQ(DirectoryPart(destination, path), "C:\\R\xC3\x89SUM\xC3\x89");
}
#endif

// ---- The walk of MakePath -------------------------------------------------------------------

std::vector<std::string> gEnsured;
std::vector<std::string> gExisting;

// Stands in for the directory maker: it records every path it is handed and answers 1 only for
// paths listed in gExisting.
int RecordEnsure(const char* path) {
    gEnsured.push_back(path);
    for (const std::string& existing : gExisting) {
        if (existing == path) return 1;
    }
    return 0;
}

struct WalkCase {
    const char* path;
    std::vector<std::string> existing;  // paths for which the maker answers 1
    std::vector<std::string> ensured;   // every path handed to the maker, in order
    int result;
};

class MakePathWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(MakePathWalk, EnsuresEachPrefixThenTheWholePath) {
    const WalkCase& c = GetParam();
    gEnsured.clear();
    gExisting = c.existing;
    // MakePath writes into its argument while it walks, so it gets a writable copy, and the copy
    // is compared afterwards.
    std::vector<char> path(c.path, c.path + std::strlen(c.path) + 1);
    EXPECT_EQ(MakePath(path.data(), RecordEnsure), c.result);
    EXPECT_EQ(gEnsured, c.ensured);
    EXPECT_STREQ(path.data(), c.path) << "the argument is restored";
}

INSTANTIATE_TEST_SUITE_P(
    Table, MakePathWalk,
    ::testing::Values(
        WalkCase{"C:\\A\\B\\C",
                 {"C:\\A", "C:\\A\\B"},
                 {"C:\\A\\B\\C", "C:\\A", "C:\\A\\B", "C:\\A\\B\\C", "C:\\A\\B\\C"},
                 0},
        WalkCase{"C:\\A", {"C:\\A"}, {"C:\\A"}, 1},  // already there: nothing else is tried
        WalkCase{"C:", {}, {"C:"}, 1},               // a bare drive
        WalkCase{"C:\\", {}, {"C:\\", "C:\\", "C:\\"}, 0},
        // The leading backslash is the first character: the empty path is never tried.
        WalkCase{"\\A\\B", {}, {"\\A\\B", "\\A", "\\A\\B", "\\A\\B"}, 0},
        WalkCase{"A\\\\B", {}, {"A\\\\B", "A", "A\\", "A\\\\B", "A\\\\B"}, 0},
        WalkCase{"A\\B\\", {}, {"A\\B\\", "A", "A\\B", "A\\B\\", "A\\B\\"}, 0},
        WalkCase{"X", {}, {"X", "X", "X"}, 0},
        // After a drive colon the walk starts two bytes on, past the byte after the colon.
        WalkCase{"C:FOO\\BAR", {}, {"C:FOO\\BAR", "C:FOO", "C:FOO\\BAR", "C:FOO\\BAR"}, 0}));

TEST(MakePathWalkResult, IsTheLastAttemptOnTheWholePath) {
    // The maker refuses the whole path the first time and accepts it afterwards.
    static int calls;
    calls = 0;
    char path[] = "D:\\X\\Y";
    EXPECT_EQ(MakePath(path, [](const char*) { return ++calls > 1 ? 1 : 0; }), 1);
    // The calls are the whole path (0), "D:\\X" (1), then the whole path twice (1 each); the
    // result is the last answer.
    EXPECT_EQ(calls, 4);
}

// ---- On the real file system ----------------------------------------------------------------

class PathsOnDisk : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(PathsOnDisk, EnsureDirectoryAnswers) {
    ASSERT_TRUE(test_support::WriteBytes(dir / "FILE", {1}));
    EXPECT_EQ(EnsureDirectory(dir.path().c_str()), 1) << "exists already";
    // A missing directory whose parent exists is made and answered with 1.
    EXPECT_EQ(EnsureDirectory((dir / "NEW").c_str()), 1);
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir / "NEW"));
    EXPECT_EQ(EnsureDirectory((dir / "FILE").c_str()), 0) << "a file of that name";
    // Parents are not made: the call fails and leaves no "NONE" behind.
    EXPECT_EQ(EnsureDirectory((dir / "NONE\\SUB").c_str()), 0) << "parent missing";
    EXPECT_FALSE(test_support::Exists(dir / "NONE"));
#ifdef _WIN32
    std::string root = dir.path().substr(0, 3);  // "C:\"
    ASSERT_EQ(root[1], ':');
    EXPECT_EQ(EnsureDirectory(root.c_str()), 1) << "a drive's root";
#else
    // Outside Windows, the test expects a single backslash to be answered as the existing root.
    EXPECT_EQ(EnsureDirectory("\\"), 1) << "the root";
#endif
}

TEST_F(PathsOnDisk, MakePathMakesEveryLevelAndRestoresItsArgument) {
    std::string wanted = dir / "A\\B\\C";
    std::vector<char> path(wanted.begin(), wanted.end());
    path.push_back('\0');
    // The one-argument form uses the real directory maker, which makes each level in turn.
    EXPECT_EQ(MakePath(path.data()), 1);
    EXPECT_STREQ(path.data(), wanted.c_str());
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir / "A"));
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir / "A\\B"));
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir / "A\\B\\C"));
    // Everything exists now, so the first attempt on the whole path already answers 1.
    EXPECT_EQ(MakePath(path.data()), 1) << "again, when everything exists";
}

TEST_F(PathsOnDisk, MakePathWithSpacesAndTrailingBackslash) {
    std::string wanted = dir / "MY DIR\\SUB DIR\\";
    std::vector<char> path(wanted.begin(), wanted.end());
    path.push_back('\0');
    EXPECT_EQ(MakePath(path.data()), 1);
    EXPECT_STREQ(path.data(), wanted.c_str());
    // The directory is made even though the path ends in a backslash.
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir / "MY DIR\\SUB DIR"));
}

TEST_F(PathsOnDisk, MakePathFailsBelowAFile) {
    ASSERT_TRUE(test_support::WriteBytes(dir / "FILE", {1}));
    std::string wanted = dir / "FILE\\SUB";
    std::vector<char> path(wanted.begin(), wanted.end());
    path.push_back('\0');
    // No level below a file can be made, yet the argument still comes back unchanged.
    EXPECT_EQ(MakePath(path.data()), 0);
    EXPECT_STREQ(path.data(), wanted.c_str());
}

#ifdef _WIN32
TEST_F(PathsOnDisk, MakePathOnABareDrive) {
    char drive[] = "C:";
    // The drive letter is taken from the temporary directory, so the drive exists.
    drive[0] = dir.path()[0];
    EXPECT_EQ(MakePath(drive), 1);
    EXPECT_EQ(drive[1], ':');
    EXPECT_EQ(drive[2], '\0');
}
#endif

}  // namespace
