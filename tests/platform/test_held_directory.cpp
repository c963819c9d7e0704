// Held directories: files are made in the directory that was entered, whatever happens to its
// name afterwards, and a link is never entered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/directory.h"
#include "platform/system_error.h"
#include "support/test_support.h"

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

// A walk deeper than Win32's MAX_PATH (260 characters), within the 511 bytes of the archive
// layer's paths, from a root whose own path is longer than MAX_PATH too: every operation of the
// held directory below it works.
TEST(HeldDirectory, WalksAndWritesBelowAPathLongerThanMaxPath) {
    test_support::TempDir dir;
    const std::string first(90, 'r');
    const std::string root = dir / (first + "\\" + first + "\\" + first);
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir / first));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir / (first + "\\" + first)));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(root));
    ASSERT_GT(root.size(), 260u);
    HeldDirectory held;
    ASSERT_TRUE(held.OpenRoot(root.c_str()))
        << platform::SystemErrorText(platform::LastSystemError());
    std::string below;
    for (char c = 'a'; c <= 'c'; ++c) {
        const std::string name(50, c);
        ASSERT_TRUE(held.Enter(name.c_str()))
            << platform::SystemErrorText(platform::LastSystemError());
        below += "\\" + name;
    }
    const std::string deep = root + below;
    ASSERT_GT(deep.size() + 6, 400u);

    platform::FileHandle file = held.CreateNewFile("F.TMP", nullptr);
    ASSERT_NE(file, platform::kNoFile) << platform::SystemErrorText(platform::LastSystemError());
    EXPECT_EQ(platform::WriteFile(file, "deep", 4), 4);
    platform::CloseFile(file);
    EXPECT_TRUE(held.FlushFile("F.TMP"));
    EXPECT_EQ(held.Inspect("F.TMP"), platform::PathKind::File);
    EXPECT_FALSE(held.IsReadOnly("F.TMP"));
    EXPECT_TRUE(held.Replace("F.TMP", "F.TXT"));
    EXPECT_EQ(held.Inspect("F.TMP"), platform::PathKind::Missing);
    std::vector<uint8_t> back;
    ASSERT_TRUE(test_support::ReadBytes(deep + "\\F.TXT", back));
    EXPECT_EQ(back, (std::vector<uint8_t>{'d', 'e', 'e', 'p'}));
    EXPECT_TRUE(held.Remove("F.TXT"));
    EXPECT_FALSE(test_support::Exists(deep + "\\F.TXT"));
    ASSERT_TRUE(held.Enter("EMPTY"));
    ASSERT_TRUE(held.OpenRoot(deep.c_str()));
    EXPECT_TRUE(held.RemoveEmptyDirectory("EMPTY"));
    EXPECT_FALSE(test_support::Exists(deep + "\\EMPTY"));
}

// What a held directory refuses of its own accord, it refuses with a reason for the message, as
// a failed system call does: a file where a directory should be, a name that is no single
// component, a path beyond the 511 bytes that the archive layer's paths keep to.
TEST(HeldDirectory, ARefusalLeavesTheReasonForTheMessage) {
    test_support::TempDir dir;
    ASSERT_TRUE(test_support::WriteBytes(dir / "FILE", {1}));
    const std::string tooLong = dir / std::string(520 - dir.path().size(), 'x');
    struct Case {
        const char* what;
        std::string root;
        std::string name;  // entered below the root, when not empty
    };
    const Case cases[] = {
        {"a file as the root", dir / "FILE", ""},
        {"a file to enter", dir.path(), "FILE"},
        {"a parent to enter", dir.path(), ".."},
        {"a root that does not fit", tooLong, ""},
        {"a name that does not fit", dir.path(), std::string(511 - dir.path().size(), 'y')},
    };
    for (const Case& c : cases) {
        HeldDirectory held;
        platform::ClearSystemError();
        const bool opened = held.OpenRoot(c.root.c_str());
        if (c.name.empty()) {
            EXPECT_FALSE(opened) << c.what;
        } else {
            ASSERT_TRUE(opened) << c.what;
            platform::ClearSystemError();
            EXPECT_FALSE(held.Enter(c.name.c_str(), false)) << c.what;
        }
        EXPECT_NE(platform::LastSystemError(), 0) << c.what;
    }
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
