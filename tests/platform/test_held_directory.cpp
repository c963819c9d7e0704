// Held directories: files are made in the directory that was entered, whatever happens to its
// name afterwards, and a link is never entered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/directory.h"
#include "platform/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using platform::HeldDirectory;

// POSIX reaches files through the descriptor, wherever the directory went; Win32 through the
// path of the directories it holds.
#ifdef _WIN32
constexpr bool kFollowsRenames = false;
#else
constexpr bool kFollowsRenames = true;
#endif

// Renames by the C runtime, as someone else would.
bool RenameOnDisk(const std::string& from, const std::string& to) {
    return std::rename(test_support::Native(from).c_str(), test_support::Native(to).c_str()) == 0;
}

TEST(HeldDirectory, MakesMissingDirectoriesAndFilesInThem) {
    test_support::TempDir dir;
    HeldDirectory held;
    ASSERT_TRUE(held.OpenRoot(dir.path().c_str()));
    ASSERT_TRUE(held.Enter("A"));
    ASSERT_TRUE(held.Enter("B"));
    platform::FileHandle file = held.CreateNewFile("F.TXT", nullptr);
    ASSERT_NE(file, platform::kNoFile);
    EXPECT_EQ(platform::WriteFile(file, "new", 3), 3);
    platform::CloseFile(file);
    EXPECT_EQ(held.CreateNewFile("F.TXT", nullptr), platform::kNoFile);  // never an existing one
    EXPECT_TRUE(held.Replace("F.TXT", "G.TXT"));
    EXPECT_EQ(held.Inspect("G.TXT"), platform::PathKind::File);
    EXPECT_TRUE(held.Remove("G.TXT"));
    EXPECT_EQ(held.Inspect("G.TXT"), platform::PathKind::Missing);
    EXPECT_TRUE(test_support::Exists(dir / "A\\B"));
}

// Each level entered stays held: Leave goes back to the directory above, and a walk entered
// from another held directory leaves that one as it was.
TEST(HeldDirectory, GoesBackUpThroughTheLevelsItHolds) {
    test_support::TempDir dir;
    HeldDirectory root;
    ASSERT_TRUE(root.OpenRoot(dir.path().c_str()));
    HeldDirectory below;
    ASSERT_TRUE(below.EnterFrom(root, "A"));
    ASSERT_TRUE(below.Enter("B"));
    EXPECT_EQ(below.depth(), 2u);
    ASSERT_TRUE(below.Leave());
    EXPECT_FALSE(below.Leave());  // A is the first this holds
    EXPECT_EQ(below.depth(), 1u);
    platform::FileHandle file = below.CreateNewFile("IN_A", nullptr);
    ASSERT_NE(file, platform::kNoFile);
    platform::CloseFile(file);
    EXPECT_TRUE(test_support::Exists(dir / "A\\IN_A"));
    EXPECT_EQ(root.depth(), 1u);
    EXPECT_EQ(root.Inspect("A"), platform::PathKind::Directory);
    EXPECT_FALSE(below.EnterFrom(root, "MISSING", false));
    EXPECT_EQ(below.depth(), 0u);
}

TEST(HeldDirectory, RefusesAFileWhereADirectoryShouldBe) {
    test_support::TempDir dir;
    ASSERT_TRUE(test_support::WriteBytes(dir / "A", {1}));
    HeldDirectory held;
    ASSERT_TRUE(held.OpenRoot(dir.path().c_str()));
    EXPECT_FALSE(held.Enter("A"));
    EXPECT_TRUE(held.Enter("C"));  // the object stays usable at its directory
}

// Someone renames the entered directory away and puts another in its place: the file is made
// in the directory entered (POSIX); on Win32 the rename is refused while the directory is held,
// or, where the system allows it all the same, the file is refused. Never does it land in the
// directory put in its place.
TEST(HeldDirectory, KeepsTheDirectoryItEnteredWhateverHappensToItsName) {
    test_support::TempDir dir;
    HeldDirectory held;
    ASSERT_TRUE(held.OpenRoot(dir.path().c_str()));
    ASSERT_TRUE(held.Enter("SUB"));
    const bool renamed = RenameOnDisk(dir / "SUB", dir / "MOVED");
    if (!renamed) {
        EXPECT_FALSE(kFollowsRenames) << "rename failed";
        return;
    }
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir / "SUB"));
    platform::FileHandle file = held.CreateNewFile("F.TXT", nullptr);
    EXPECT_FALSE(test_support::Exists(dir / "SUB\\F.TXT"));
    if (!kFollowsRenames) {
        EXPECT_EQ(file, platform::kNoFile);
        return;
    }
    ASSERT_NE(file, platform::kNoFile);
    platform::CloseFile(file);
    EXPECT_TRUE(test_support::Exists(dir / "MOVED\\F.TXT"));
}

#ifndef _WIN32
TEST(HeldDirectory, NeverEntersALink) {
    test_support::TempDir dir;
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir / "REAL"));
    ASSERT_EQ(::symlink(test_support::Native(dir / "REAL").c_str(),
                        test_support::Native(dir / "LINK").c_str()),
              0);
    HeldDirectory held;
    ASSERT_TRUE(held.OpenRoot(dir.path().c_str()));
    EXPECT_FALSE(held.Enter("LINK"));
    EXPECT_FALSE(held.Enter(".."));
    EXPECT_EQ(held.Inspect("LINK"), platform::PathKind::Link);
}

// A file that replaces another starts private and takes over its permission bits, without
// set-user-ID and set-group-ID; a new file gets 0666 less the umask.
TEST(HeldDirectory, AReplacingFileTakesOverThePermissionBits) {
    test_support::TempDir dir;
    ASSERT_TRUE(test_support::WriteBytes(dir / "OLD", {1}));
    ASSERT_EQ(::chmod(test_support::Native(dir / "OLD").c_str(), 06751), 0);
    HeldDirectory held;
    ASSERT_TRUE(held.OpenRoot(dir.path().c_str()));
    platform::FileHandle replacing = held.CreateNewFile("T1", "OLD");
    platform::FileHandle fresh = held.CreateNewFile("T2", "MISSING");
    ASSERT_NE(replacing, platform::kNoFile);
    ASSERT_NE(fresh, platform::kNoFile);
    platform::CloseFile(replacing);
    platform::CloseFile(fresh);
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct stat info;
    ASSERT_EQ(::stat(test_support::Native(dir / "T1").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);
    ASSERT_EQ(::stat(test_support::Native(dir / "T2").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
}
#endif

}  // namespace
