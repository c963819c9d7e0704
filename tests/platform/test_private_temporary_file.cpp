// The carried archive's staged file: made in a new directory that only its owner may enter,
// read back through what the program holds, and removed with its directory only while that
// directory is still the one made. Someone who can rename in a shared temporary directory may
// swap the directory; the update then neither fails nor touches their directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/private_temporary_file.h"
#include "support/test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using platform::PrivateTemporaryFile;
using test_support::Native;
using test_support::TempDir;

constexpr const char* kName = "TEMPPAQ.Q";

bool WriteAllTo(platform::FileHandle file, const std::vector<uint8_t>& bytes) {
    return platform::WriteFile(file, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
           static_cast<int32_t>(bytes.size());
}

std::vector<uint8_t> ReadThrough(const char* path) {
    std::vector<uint8_t> bytes;
    const platform::FileHandle file = platform::OpenForReading(path);
    if (file == platform::kNoFile) return bytes;
    uint8_t buffer[4096];
    int32_t got;
    while ((got = platform::ReadFile(file, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    platform::CloseFile(file);
    return bytes;
}

// The names in a directory, sorted.
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Native(directory), error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PrivateTemporaryFile, WritesAFileThatReadsBackAndRemovesItAndItsDirectory) {
    TempDir dir;
    const std::vector<uint8_t> bytes = test_support::PatternBytes(100000, 7);
    {
        PrivateTemporaryFile staged;
        ASSERT_TRUE(staged.Create(dir.path().c_str(), kName));
        EXPECT_EQ(Names(dir.path()).size(), 1u);
        ASSERT_TRUE(WriteAllTo(staged.file(), bytes));
        staged.CloseForReading();
        EXPECT_EQ(ReadThrough(staged.ReadingPath()), bytes);
        staged.Remove();
        EXPECT_EQ(ReadThrough(staged.ReadingPath()), std::vector<uint8_t>{});
    }
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
}

TEST(PrivateTemporaryFile, RefusesATemporaryDirectoryThatDoesNotExist) {
    TempDir dir;
    PrivateTemporaryFile staged;
    EXPECT_FALSE(staged.Create((dir / "missing").c_str(), kName));
    EXPECT_FALSE(test_support::Exists(dir / "missing"));
}

#ifndef _WIN32

TEST(PrivateTemporaryFile, ItsDirectoryIsClosedToEverybodyElse) {
    TempDir dir;
    PrivateTemporaryFile staged;
    ASSERT_TRUE(staged.Create(dir.path().c_str(), kName));
    const std::vector<std::string> names = Names(dir.path());
    ASSERT_EQ(names.size(), 1u);
    struct stat info;
    ASSERT_EQ(::lstat(Native(dir / names[0]).c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The directory swapped for another between its making and its opening, the way someone could
// in a temporary directory that is not sticky.
int swapsLeft = 0;
void SwapDirectory(const char* path) {
    if (swapsLeft == 0) return;
    --swapsLeft;
    const std::string moved = std::string(path) + ".moved";
    ASSERT_EQ(::rename(path, moved.c_str()), 0);
    ASSERT_EQ(::mkdir(path, 0777), 0);
    ::chmod(path, 0777);
}

class SwappedDirectory : public testing::TestWithParam<int> {
  protected:
    void TearDown() override {
        platform::seams::beforeHoldingDirectory = nullptr;
        swapsLeft = 0;
    }
};

TEST_P(SwappedDirectory, IsLeftAloneAndTheFileGoesIntoANewOneOfItsOwn) {
    TempDir dir;
    swapsLeft = GetParam();
    platform::seams::beforeHoldingDirectory = SwapDirectory;
    const std::vector<uint8_t> bytes = test_support::PatternBytes(1000, 3);
    PrivateTemporaryFile staged;
    ASSERT_TRUE(staged.Create(dir.path().c_str(), kName));
    EXPECT_EQ(swapsLeft, 0);
    ASSERT_TRUE(WriteAllTo(staged.file(), bytes));
    staged.CloseForReading();
    EXPECT_EQ(ReadThrough(staged.ReadingPath()), bytes);

    // Each swapped-in directory is as it was put there: open to all and empty.
    std::vector<std::string> swappedIn;
    for (const std::string& name : Names(dir.path())) {
        struct stat info;
        ASSERT_EQ(::lstat(Native(dir / name).c_str(), &info), 0);
        if ((info.st_mode & 0777) == 0777) {
            swappedIn.push_back(name);
            EXPECT_TRUE(Names(dir / name).empty()) << name;
        }
    }
    EXPECT_EQ(swappedIn.size(), static_cast<size_t>(GetParam()));
    staged.Remove();
    for (const std::string& name : swappedIn) {
        EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir / name)) << name << " was removed";
    }
}

INSTANTIATE_TEST_SUITE_P(Times, SwappedDirectory, testing::Values(1, 5));

TEST(PrivateTemporaryFile, GivesUpWhenEveryDirectoryItMakesIsSwapped) {
    TempDir dir;
    swapsLeft = 1000;
    platform::seams::beforeHoldingDirectory = SwapDirectory;
    PrivateTemporaryFile staged;
    EXPECT_FALSE(staged.Create(dir.path().c_str(), kName));
    EXPECT_GT(swapsLeft, 0) << "it never gives up";
    platform::seams::beforeHoldingDirectory = nullptr;
    swapsLeft = 0;
}

TEST(PrivateTemporaryFile, ADirectoryPutInPlaceOfItsOwnIsNotRemoved) {
    TempDir dir;
    PrivateTemporaryFile staged;
    ASSERT_TRUE(staged.Create(dir.path().c_str(), kName));
    staged.CloseForReading();
    const std::vector<std::string> names = Names(dir.path());
    ASSERT_EQ(names.size(), 1u);
    const std::string own = Native(dir / names[0]);
    ASSERT_EQ(::rename(own.c_str(), (own + ".moved").c_str()), 0);
    ASSERT_EQ(::mkdir(own.c_str(), 0755), 0);

    staged.Remove();
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(dir / names[0]));
    // The file went through the held directory, wherever that was moved.
    EXPECT_TRUE(Names(dir / (names[0] + ".moved")).empty());
}

#endif

}  // namespace
