// zkarc create's pieces: volume sizes as typed, which names a volume set may take, and the exit
// status of a run whose files change while they are read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "support/test_support.h"
#include "tools/zkarc/create/create_command.h"
#include "tools/zkarc/create/exit_status.h"
#include "tools/zkarc/create/volume_names.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace fs = std::filesystem;

namespace {

TEST(VolumeSize, TakesBytesAndSuffixesOfPowersOf1024) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t size;
    };
    for (const Case& c :
         {Case{"300000", true, 300000}, Case{"1k", true, 1024}, Case{"100K", true, 102400},
          Case{"1M", true, 1048576}, Case{"2m", true, 2097152}, Case{"3G", true, 3221225472u},
          Case{"", false, 0}, Case{"M", false, 0}, Case{"1.5M", false, 0}, Case{"1MB", false, 0},
          Case{"-1", false, 0}, Case{"1T", false, 0}, Case{"17179869184G", false, 0}}) {
        uint64_t size = 0;
        EXPECT_EQ(ParseVolumeSize(c.text, &size), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(size, c.size) << c.text;
        }
    }
}

// In a directory of its own, as the current directory.
class VolumeNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = fs::current_path();
        fs::current_path(test_support::Native(dir_.path()));
    }
    void TearDown() override { fs::current_path(saved_); }

    static void Write(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(archive_test::WriteText(name, bytes));
    }

    test_support::TempDir dir_;
    fs::path saved_;
};

TEST_F(VolumeNamesTest, LaterVolumesMayOnlyReplaceTheSetAtTheName) {
    const std::string volume2("\x02\x00 rest", 7);
    const std::string volume3("\x03\x00 rest", 7);
    bool owns = true;
    std::string error;
    // Nothing there: free names, and nothing of ours to remove.
    EXPECT_TRUE(CheckVolumeNames("my.first.q", 5, &owns, &error)) << error;
    EXPECT_FALSE(owns);

    // Our own set: its later volumes may be replaced and removed.
    Write("my.first.q", "ZK first volume");
    Write("my.002", volume2);
    Write("my.003", volume3);
    EXPECT_TRUE(CheckVolumeNames("my.first.q", 5, &owns, &error)) << error;
    EXPECT_TRUE(owns);

    // Another archive whose volumes take the same names: refused.
    EXPECT_FALSE(CheckVolumeNames("my.second.q", 5, &owns, &error));
    EXPECT_THAT(error, HasSubstr("my.002"));
    EXPECT_THAT(error, HasSubstr("my.first.q"));
    // And the first set cannot claim them either while the second one is there.
    Write("my.second.q", "ZK second volume");
    EXPECT_FALSE(CheckVolumeNames("my.first.q", 5, &owns, &error));

    // A file that is not a volume at a later volume's name.
    Write("notes.q", "ZK an archive");
    Write("notes.002", "not a volume");
    EXPECT_FALSE(CheckVolumeNames("notes.q", 3, &owns, &error));
    EXPECT_THAT(error, HasSubstr("notes.002"));
    // One file only: the later names are not written, so not checked.
    EXPECT_TRUE(CheckVolumeNames("notes.q", 1, &owns, &error)) << error;
}

// Volumes take the name up to the first dot of the file name: the rule said for a name, the
// names with more dots, a name with volumes of its own, and the later volumes of a set.
TEST_F(VolumeNamesTest, HowVolumesAreNamedIsSaidAndABetterNameFound) {
    struct Case {
        const char* path;
        bool severalDots;
        const char* better;
    };
    Write("taken.q", "ZK an archive");
    for (const Case& c : {Case{"a.q", false, "a-2.q"}, Case{"my.data.v2.q", true, "my_data_v2.q"},
                          Case{"dir.x/my.data.q", true, "dir.x/my_data.q"},
                          Case{"taken.q", false, "taken-2.q"}, Case{"noext", false, "noext-2"}}) {
        EXPECT_EQ(HasSeveralDots(c.path), c.severalDots) << c.path;
        EXPECT_EQ(NameWithVolumesOfItsOwn(c.path), c.better) << c.path;
    }
    EXPECT_EQ(VolumeNamingRule("my.data.v2.q"),
              "volumes take the archive's name up to its first dot (my.002, my.003, ...)");

    const std::string volume2("\x02\x00 rest", 7);
    const std::string volume3("\x03\x00 rest", 7);
    Write("my.first.q", "ZK first volume");
    Write("my.002", volume2);
    Write("my.003", volume3);
    EXPECT_THAT(LaterVolumesAt("my.first.q"), ElementsAre("my.002", "my.003"));
    Write("my.second.q", "ZK second volume");  // whose volumes they are is no longer clear
    EXPECT_THAT(LaterVolumesAt("my.first.q"), ElementsAre());
    EXPECT_THAT(LaterVolumesAt("taken.q"), ElementsAre());
}

// A file that becomes shorter or longer between the walk and its reading is stored as it was
// recorded (padded or cut), reported, and the run ends with the warnings' status.
TEST_F(VolumeNamesTest, AFileChangedWhileReadGivesTheWarningsStatus) {
    struct Case {
        const char* change;
        uint64_t sizeThen;
    };
    for (const Case& c : {Case{"shorter", 1000}, Case{"longer", 300000}}) {
        Write("a.txt", "first");
        Write("b.bin", std::string(100000, 'b'));
        CreateOptions options;
        options.archive = "changed.q";
        options.packing.inputs = {"a.txt", "b.bin"};
        bool changed = false;
        // Told before the first byte is read.
        options.packing.progress = [&](uint64_t, uint64_t) {
            if (!changed) fs::resize_file("b.bin", c.sizeThen);
            changed = true;
        };
        EXPECT_EQ(RunCreate(options), kExitWarnings) << c.change;
        EXPECT_TRUE(changed);
        EXPECT_TRUE(fs::exists("changed.q")) << c.change;
        options.packing.progress = nullptr;
        EXPECT_EQ(RunCreate(options), kExitOk) << c.change;  // unchanged now
    }
}

}  // namespace
