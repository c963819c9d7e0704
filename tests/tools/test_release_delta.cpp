// sfx --since's comparison of two releases: which files of the new one are carried, and what of
// the old one is removed, found by the bytes and the names, never the dates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/test_support.h"
#include "tools/zkarc/create/collect.h"
#include "tools/zkarc/create/exclusion.h"
#include "tools/zkarc/delta/release_delta.h"
#include "tools/zkarc/delta/same_content.h"

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Names = std::vector<std::string>;

namespace fs = std::filesystem;

namespace {

// Two releases side by side: dir/old and dir/new.
class ReleaseDeltaTest : public ::testing::Test {
  public:
    void SetUp() override {
        fs::create_directories(old_);
        fs::create_directories(new_);
    }

    // The cases of a table make their trees through these.
    fs::path Old(const std::string& name) const { return old_ / name; }
    fs::path New(const std::string& name) const { return new_ / name; }

    // Writes bytes at path (its directories made), dated hoursAgo in the past.
    static void Write(const fs::path& path, const std::vector<uint8_t>& bytes, int hoursAgo = 0) {
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(test_support::WriteBytes(path.string(), bytes));
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
    }
    static void Write(const fs::path& path, const std::string& text, int hoursAgo = 0) {
        Write(path, std::vector<uint8_t>(text.begin(), text.end()), hoursAgo);
    }

    // The delta over inputs, with the stored names of the files carried; what stays of the old
    // release goes to kept_ as "path: reason".
    Names Delta(const std::vector<std::string>& inputs, const Names& excludes = {}) {
        const Exclusion exclusion(excludes);
        CollectOptions collect;
        collect.directory = new_;
        collect.excluded = [&exclusion](const std::string& name) {
            return exclusion.Excludes(name);
        };
        std::vector<InputFile> files = CollectInputs(inputs, collect);
        DeltaSettings settings;
        settings.oldRoot = old_;
        settings.newRoot = new_;
        settings.excluded = collect.excluded;
        settings.kept = [this](const std::string& path, const std::string& reason) {
            kept_.push_back(path + ": " + reason);
        };
        EXPECT_TRUE(ComputeDelta(inputs, settings, &files, &delta_));
        Names carried;
        for (const InputFile& file : files) carried.push_back(file.storedName);
        return carried;
    }

    test_support::TempDir dir_;
    fs::path old_ = fs::path(test_support::Native(dir_ / "old"));
    fs::path new_ = fs::path(test_support::Native(dir_ / "new"));
    ReleaseDelta delta_;
    Names kept_;
};

std::vector<uint8_t> Pattern(size_t size) {
    return test_support::PatternBytes(size, 5);
}

// Bytes that differ from Pattern(size) in one byte only, at at.
std::vector<uint8_t> ChangedAt(size_t size, size_t at) {
    std::vector<uint8_t> bytes = Pattern(size);
    bytes[at] ^= 0x40;
    return bytes;
}

TEST_F(ReleaseDeltaTest, CarriesWhatIsNewOrDiffersAndRemovesWhatIsGone) {
    struct Case {
        const char* what;
        std::function<void(ReleaseDeltaTest&)> make;
        Names carried;
        uint64_t unchanged;
        Names removedFiles;
        Names removedDirectories;
        Names excludes;
    };
    // More than one chunk of the comparison, so that a difference late in a file is read.
    constexpr size_t kLarge = 200000;
    const Case cases[] = {
        {"the same bytes, other dates: left out",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("A.DAT"), Pattern(kLarge), 48);
             Write(t.New("A.DAT"), Pattern(kLarge), 1);
         },
         {},
         1,
         {},
         {},
         {}},
        {"the same size, a byte differs in the last chunk: carried",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("A.DAT"), Pattern(kLarge));
             Write(t.New("A.DAT"), ChangedAt(kLarge, kLarge - 1));
         },
         {"A.DAT"},
         0,
         {},
         {},
         {}},
        {"the same size, the first byte differs: carried",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("A.DAT"), Pattern(100));
             Write(t.New("A.DAT"), ChangedAt(100, 0));
         },
         {"A.DAT"},
         0,
         {},
         {},
         {}},
        {"another size (the old bytes a prefix): carried",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("A.DAT"), Pattern(kLarge - 1));
             Write(t.New("A.DAT"), Pattern(kLarge));
         },
         {"A.DAT"},
         0,
         {},
         {},
         {}},
        {"a new file: carried",
         [](ReleaseDeltaTest& t) { Write(t.New("SUB/NEW.TXT"), "new"); },
         {"SUB\\NEW.TXT"},
         0,
         {},
         {},
         {}},
        {"a file the new release dropped: removed",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("KEEP.TXT"), "keep");
             Write(t.New("KEEP.TXT"), "keep");
             Write(t.Old("GONE.TXT"), "gone");
         },
         {},
         1,
         {"GONE.TXT"},
         {},
         {}},
        {"a directory emptied: its files, then it, deepest first",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("OLD/A.TXT"), "a");
             Write(t.Old("OLD/SUB/B.TXT"), "b");
             Write(t.Old("OLD/SUB/DEEP/C.TXT"), "c");
             Write(t.New("KEEP.TXT"), "keep");
         },
         {"KEEP.TXT"},
         0,
         {"OLD\\A.TXT", "OLD\\SUB\\B.TXT", "OLD\\SUB\\DEEP\\C.TXT"},
         {"OLD\\SUB\\DEEP", "OLD\\SUB", "OLD"},
         {}},
        {"a directory that holds a new file: kept",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("DIR/OLD.TXT"), "old");
             Write(t.New("DIR/NEW.TXT"), "new");
         },
         {"DIR\\NEW.TXT"},
         0,
         {"DIR\\OLD.TXT"},
         {},
         {}},
        {"an excluded old file: not removed, nor its directory",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("DIR/GONE.TXT"), "gone");
             Write(t.Old("DIR/NOTES.BAK"), "notes");
             Write(t.New("KEEP.TXT"), "keep");
         },
         {"KEEP.TXT"},
         0,
         {"DIR\\GONE.TXT"},
         {},
         {"*.BAK"}},
        {"a file where the old release had a directory: carried, the directory removed",
         [](ReleaseDeltaTest& t) {
             Write(t.Old("WAS/INSIDE.TXT"), "inside");
             Write(t.New("WAS"), "now a file");
         },
         {"WAS"},
         0,
         {"WAS\\INSIDE.TXT"},
         {"WAS"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(old_);
        fs::remove_all(new_);
        fs::create_directories(old_);
        fs::create_directories(new_);
        kept_.clear();
        c.make(*this);
        EXPECT_THAT(Delta({"."}, c.excludes), ElementsAreArray(c.carried));
        EXPECT_EQ(delta_.unchanged, c.unchanged);
        EXPECT_THAT(delta_.removedFiles, ElementsAreArray(c.removedFiles));
        EXPECT_THAT(delta_.removedDirectories, ElementsAreArray(c.removedDirectories));
        EXPECT_THAT(kept_, IsEmpty());
    }
}

// An input is looked for at the same place in the old release, and nothing outside the inputs
// is removed.
TEST_F(ReleaseDeltaTest, WalksTheOldReleaseOverTheSameInputs) {
    Write(Old("BIN/TOOL.EXE"), "tool 1");
    Write(Old("BIN/GONE.DLL"), "gone");
    Write(Old("OTHER.TXT"), "not an input");
    Write(New("BIN/TOOL.EXE"), "tool 2");
    EXPECT_THAT(Delta({"BIN"}), ElementsAreArray(Names{"BIN\\TOOL.EXE"}));
    EXPECT_THAT(delta_.removedFiles, ElementsAreArray(Names{"BIN\\GONE.DLL"}));
    EXPECT_THAT(delta_.removedDirectories, IsEmpty());
    EXPECT_EQ(delta_.unchanged, 0u);
}

TEST_F(ReleaseDeltaTest, RemovalsCarryTheirBase) {
    Write(Old("DIR/GONE.TXT"), "gone");
    Write(New("KEEP.TXT"), "keep");
    Delta({"."});
    const payload::RemovalList removals = RemovalsOf(delta_, "ACME.EXE \"Acme\" 2.10");
    EXPECT_EQ(removals.base, "ACME.EXE \"Acme\" 2.10");
    EXPECT_THAT(removals.files, ElementsAreArray(Names{"DIR\\GONE.TXT"}));
    EXPECT_THAT(removals.directories, ElementsAreArray(Names{"DIR"}));
}

#ifndef _WIN32
// A link in the old release is not a file of it: one the new release lacks stays, with a
// warning (and so does its directory); a link where the new release has a file, even to the
// same bytes, does not count as the file, which is carried.
TEST_F(ReleaseDeltaTest, OldLinksAreNeverFilesOfTheOldRelease) {
    Write(fs::path(test_support::Native(dir_ / "outside.txt")), "same bytes");
    Write(Old("DIR/GONE.TXT"), "gone");
    fs::create_symlink(test_support::Native(dir_ / "outside.txt"), Old("DIR/LINK"));
    fs::create_symlink(test_support::Native(dir_ / "outside.txt"), Old("SAME.TXT"));
    Write(New("SAME.TXT"), "same bytes");
    EXPECT_THAT(Delta({"."}), ElementsAreArray(Names{"SAME.TXT"}));
    EXPECT_EQ(delta_.unchanged, 0u);
    EXPECT_THAT(delta_.removedFiles, ElementsAreArray(Names{"DIR\\GONE.TXT"}));
    EXPECT_THAT(delta_.removedDirectories, IsEmpty());
    ASSERT_EQ(kept_.size(), 1u);
    EXPECT_THAT(kept_[0], HasSubstr((Old("DIR/LINK")).generic_string() + ": a symbolic link"));
}

TEST_F(ReleaseDeltaTest, SameContentOpensNoLinkAndNoSpecialFileOnTheOldSide) {
    Write(New("A.TXT"), "bytes");
    Write(Old("A.TXT"), "bytes");
    fs::create_symlink(Old("A.TXT"), Old("LINK"));
    ASSERT_EQ(::mkfifo(Old("PIPE").c_str(), 0600), 0);
    EXPECT_TRUE(SameContent(New("A.TXT"), Old("A.TXT")));
    EXPECT_FALSE(SameContent(New("A.TXT"), Old("LINK")));
    EXPECT_FALSE(SameContent(New("A.TXT"), Old("PIPE")));
    EXPECT_FALSE(SameContent(New("A.TXT"), Old("MISSING")));
}
#endif

}  // namespace
