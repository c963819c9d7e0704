// zkarc create's choice of files and stored names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive_test_support.h"
#include "platform/test_support.h"
#include "tools/zkarc/collect.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

// Runs in a tree of its own, as the current directory: docs/a.txt, docs/sub/b.txt, top.txt.
class CollectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(test_support::Native(dir_.path()));
        fs::create_directories("docs/sub");
        fs::create_directories("docs/empty");
        ASSERT_TRUE(archive_test::WriteText(dir_ / "docs\\a.txt", "a"));
        ASSERT_TRUE(archive_test::WriteText(dir_ / "docs\\sub\\b.txt", "b"));
        ASSERT_TRUE(archive_test::WriteText(dir_ / "top.txt", "top"));
    }
    void TearDown() override { fs::current_path(saved_); }

    std::vector<std::string> Names(const std::vector<std::string>& inputs,
                                   const fs::path& skip = {}) {
        std::vector<InputFile> files;
        std::string error;
        EXPECT_TRUE(CollectInputs(inputs, skip, &files, &error)) << error;
        std::vector<std::string> names;
        for (const InputFile& file : files) names.push_back(file.storedName);
        return names;
    }

    test_support::TempDir dir_;
    fs::path saved_;
};

TEST_F(CollectTest, RelativePathsAreStoredAsGiven) {
    EXPECT_THAT(Names({"docs"}), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
    EXPECT_THAT(Names({"docs/"}), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
    EXPECT_THAT(Names({"./docs/sub/b.txt", "top.txt"}), ElementsAre("docs\\sub\\b.txt", "top.txt"));
    EXPECT_THAT(Names({"docs/sub"}), ElementsAre("docs\\sub\\b.txt"));
}

TEST_F(CollectTest, OtherPathsAreStoredFromTheirLastComponent) {
    const std::string absolute = test_support::Native(dir_ / "docs");
    EXPECT_THAT(Names({absolute}), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
    fs::current_path("docs/sub");
    EXPECT_THAT(Names({"../../top.txt"}), ElementsAre("top.txt"));
    EXPECT_THAT(Names({"."}), ElementsAre("b.txt"));
}

TEST_F(CollectTest, LeavesOutTheArchiveItself) {
    ASSERT_TRUE(archive_test::WriteText(dir_ / "docs\\out.q", "old archive"));
    EXPECT_THAT(Names({"docs"}, "docs/out.q"), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
}

TEST_F(CollectTest, RefusesWhatCannotBeStored) {
    std::vector<InputFile> files;
    std::string error;
    EXPECT_FALSE(CollectInputs({"missing"}, {}, &files, &error));
    EXPECT_THAT(error, HasSubstr("missing"));
    EXPECT_FALSE(CollectInputs({"docs", "docs/a.txt"}, {}, &files, &error));
    EXPECT_THAT(error, HasSubstr("twice"));
#ifndef _WIN32
    ASSERT_TRUE(archive_test::WriteText(dir_ / "\xE6\x97\xA5.txt", "no 437 form"));
    EXPECT_FALSE(CollectInputs({"\xE6\x97\xA5.txt"}, {}, &files, &error));
    EXPECT_THAT(error, HasSubstr("437"));
#endif
}

TEST_F(CollectTest, LoadsDataAndDate) {
    std::vector<InputFile> files;
    std::string error;
    ASSERT_TRUE(CollectInputs({"top.txt"}, {}, &files, &error)) << error;
    ASSERT_EQ(files.size(), 1u);
    ArchiveWriterEntry entry;
    ASSERT_TRUE(LoadEntry(files[0], "note", &entry, &error)) << error;
    EXPECT_EQ(entry.name, "top.txt");
    EXPECT_EQ(entry.comment, "note");
    EXPECT_EQ(std::string(entry.data.begin(), entry.data.end()), "top");
    const std::vector<int> when = archive_test::LocalWriteTime(dir_ / "top.txt");
    ASSERT_EQ(when.size(), 6u);
    EXPECT_EQ(entry.dosDate, DosDate(when[0], when[1], when[2]));
    EXPECT_EQ(entry.dosTime, DosTime(when[3], when[4], when[5]));
}

}  // namespace
