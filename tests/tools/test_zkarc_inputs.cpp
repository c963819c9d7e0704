// zkarc end to end, what create takes in and what it leaves out: an archive made inside the
// folder it archives, file lists and exclusions, empty directories, volume names with several
// dots; files that are not archives; and an unusable temporary directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "e2e/exit_codes.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "tools/zkarc_test_fixture.h"

using archive_test::WriteText;
using e2e::kZkarcFatal;
using e2e::kZkarcOk;
using e2e::kZkarcUsage;
using e2e::kZkarcWarnings;
using test_support::Native;
using test_support::ProcessResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using zkarc_test::BuiltProgram;
using zkarc_test::ZkarcTest;

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kTreeNames = {"a.txt", "empty.bin", "sub\\big.bin",
                                             "sub\\deep\\text.txt"};

// Made in the folder it archives, an archive holds neither itself (nor the volumes it
// replaces) nor its temporary file, known by the file and not by its name; each is left out
// with a warning, which leaves the exit status as it is.
TEST_F(ZkarcTest, AnArchiveMadeInTheFolderItArchivesLeavesItselfOut) {
    for (int run = 0; run < 2; ++run) {  // the second run finds the first one's archive
        const ProcessResult created = ZkarcIn(src_, {"c", "backup.q", "."});
        ASSERT_EQ(created.exitCode, kZkarcOk) << created.errors;
        EXPECT_THAT(created.errors, HasSubstr("the temporary file of the archive being written"));
        EXPECT_EQ(created.errors.find("backup.q: the archive being written") != std::string::npos,
                  run == 1)
            << created.errors;
        EXPECT_EQ(StoredNames(src_ + "\\backup.q"), kTreeNames) << run;
    }
    // Volumes of an earlier set at the names the new one replaces.
    ASSERT_EQ(ZkarcIn(src_, {"c", "-1", "-s", "8k", "split.q", "."}).exitCode, kZkarcOk);
    ASSERT_TRUE(test_support::Exists(src_ + "\\split.002"));
    const ProcessResult again = ZkarcIn(src_, {"c", "-1", "-s", "8k", "split.q", "."});
    ASSERT_EQ(again.exitCode, kZkarcOk) << again.errors;
    EXPECT_THAT(again.errors, HasSubstr("split.002: a volume of the archive being written"));
    const std::string out = dir_ / "out";
    ASSERT_EQ(Zkarc({"x", Native(src_ + "\\split.q"), "-d", Native(out)}).exitCode, kZkarcOk);
    EXPECT_THAT(archive_test::ListTree(out),
                ElementsAre("a.txt", "backup.q", "empty.bin", "sub", "sub\\big.bin", "sub\\deep",
                            "sub\\deep\\text.txt"));
#ifndef _WIN32
    // Another name of the archive's file.
    fs::create_hard_link(Native(src_ + "\\backup.q"), Native(src_ + "\\alias.q"));
    const ProcessResult linked = ZkarcIn(src_, {"c", "backup.q", "a.txt", "alias.q"});
    EXPECT_EQ(linked.exitCode, kZkarcOk) << linked.errors;
    EXPECT_THAT(linked.errors, HasSubstr("alias.q: the archive being written; not stored"));
    EXPECT_THAT(StoredNames(src_ + "\\backup.q"), ElementsAre("a.txt"));

    // Standard output redirected to a file in the folder.
    test_support::ProcessOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "\"$0\" c - . > piped.q", BuiltProgram("zkarc")};
    options.workDir = src_;
    options.separateErrors = true;
    const ProcessResult piped = test_support::RunProcess(options);
    EXPECT_EQ(piped.exitCode, kZkarcOk) << piped.errors;
    EXPECT_THAT(piped.errors, HasSubstr("piped.q: the archive being written (standard output)"));
    const std::vector<std::string> stored = StoredNames(src_ + "\\piped.q");
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "piped.q"), 0);
    EXPECT_EQ(std::count(stored.begin(), stored.end(), "alias.q"), 1);
#endif
}

// -T FILE (as tar, "-" for standard input) and @FILE (as 7z) name the inputs one a line;
// --exclude leaves out what matches at any depth, with the wildcards of the selection.
TEST_F(ZkarcTest, FileListsAndExclusions) {
    const std::string list = "src/a.txt\r\nsrc/sub/deep\n\n";
    ASSERT_TRUE(WriteText(dir_ / "names.txt", list));
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {{"-T", "names.txt"}, "", {"src\\a.txt", "src\\sub\\deep\\text.txt"}},
        {{"--files-from", "-"}, list, {"src\\a.txt", "src\\sub\\deep\\text.txt"}},
        {{"@names.txt"}, "", {"src\\a.txt", "src\\sub\\deep\\text.txt"}},
        {{"src/empty.bin", "@names.txt"},
         "",
         {"src\\empty.bin", "src\\a.txt", "src\\sub\\deep\\text.txt"}},
        {{"src", "--exclude", "*.bin"}, "", {"src\\a.txt", "src\\sub\\deep\\text.txt"}},
        {{"src", "--exclude", "deep", "--exclude", "a.*"},
         "",
         {"src\\empty.bin", "src\\sub\\big.bin"}},
        {{"--exclude", "sub/*.bin", "src"},
         "",
         {"src\\a.txt", "src\\empty.bin", "src\\sub\\deep\\text.txt"}},
        {{"-T", "names.txt", "--exclude", "text.txt"}, "", {"src\\a.txt"}},
        {{"src", "--exclude", "src"}, "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"c", "-f", "listed.q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::string shown;
        for (const std::string& option : c.options) shown += " " + option;
        const ProcessResult created = Zkarc(arguments, c.input);
        EXPECT_EQ(created.exitCode, kZkarcOk) << shown << "\n" << created.errors;
        EXPECT_EQ(StoredNames(dir_ / "listed.q"), c.stored) << shown;
    }
    const ProcessResult missing = Zkarc({"c", "none.q", "-T", "nosuch.txt"});
    EXPECT_EQ(missing.exitCode, kZkarcFatal);
    EXPECT_THAT(missing.errors, HasSubstr("cannot read the file list nosuch.txt: "));
    EXPECT_FALSE(test_support::Exists(dir_ / "none.q"));
    const ProcessResult nothing = Zkarc({"c", "none.q", "--exclude", "*.o"});
    EXPECT_EQ(nothing.exitCode, kZkarcUsage);
    EXPECT_THAT(nothing.errors, HasSubstr("PATH is required"));
}

// An empty directory cannot be stored: it is reported and counted as the other skipped kinds.
TEST_F(ZkarcTest, AnEmptyDirectoryIsReportedAndCounted) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(src_ + "\\sub\\none"));
    const ProcessResult created = Zkarc({"c", "tree.q", "src"});
    EXPECT_EQ(created.exitCode, kZkarcWarnings) << created.errors;
    EXPECT_THAT(created.errors, HasSubstr("src/sub/none: an empty directory"));
    EXPECT_THAT(created.output, HasSubstr("4 entries"));
    EXPECT_THAT(created.output, HasSubstr("; 1 skipped"));
}

// Volumes take the archive's name up to its first dot, as every reader of the format derives
// them: a name with more dots is warned about, and a clash says why and what name works.
TEST_F(ZkarcTest, VolumeNamesWithSeveralDotsAreExplained) {
    const ProcessResult dotted = Zkarc({"c", "-1", "-s", "8k", "my.data.v2.q", "src"});
    ASSERT_EQ(dotted.exitCode, kZkarcOk) << dotted.errors;
    EXPECT_THAT(dotted.errors, HasSubstr("my.data.v2.q has more than one dot"));
    EXPECT_THAT(dotted.errors, HasSubstr("up to its first dot (my.002, my.003, ...)"));
    EXPECT_THAT(dotted.errors, HasSubstr("such as my_data_v2.q"));
    ASSERT_TRUE(test_support::Exists(dir_ / "my.002"));

    const ProcessResult clash = Zkarc({"c", "-1", "-s", "8k", "my.other.q", "src"});
    EXPECT_EQ(clash.exitCode, kZkarcFatal);
    EXPECT_THAT(clash.errors, HasSubstr("my.002 exists and may belong to the archive"));
    EXPECT_THAT(clash.errors, HasSubstr("up to its first dot"));
    EXPECT_THAT(clash.errors, HasSubstr("such as my_other.q"));
    // The suggested name works.
    const ProcessResult suggested = Zkarc({"c", "-1", "-s", "8k", "my_other.q", "src"});
    EXPECT_EQ(suggested.exitCode, kZkarcOk) << suggested.errors;
    EXPECT_THAT(suggested.errors, Not(HasSubstr("dot")));
    EXPECT_EQ(Zkarc({"t", "my.data.v2.q"}).exitCode, kZkarcOk);
}

// A file whose first two bytes are not an archive's is "not an archive", whatever its length.
TEST_F(ZkarcTest, AFileThatIsNoArchiveIsCalledSo) {
    const std::string texts[] = {"hello\n", "abc",
                                 "# A text\n\nThat is long enough to hold "
                                 "a header and a directory, but no archive.\n"};
    int run = 0;
    for (const std::string& text : texts) {
        const std::string name = "file" + std::to_string(run++) + ".txt";
        ASSERT_TRUE(WriteText(dir_ / name, text));
        for (const char* command : {"l", "t", "x"}) {
            const ProcessResult result = Zkarc({command, name});
            EXPECT_EQ(result.exitCode, kZkarcFatal) << command << " " << text;
            EXPECT_EQ(result.errors, "zkarc: " + name + ": not an archive (status 9)\n") << command;
        }
        const ProcessResult piped = Zkarc({"t", "-"}, text);
        EXPECT_EQ(piped.errors, "zkarc: standard input: not an archive (status 9)\n");
    }
    // The mark alone is an archive that ends early.
    ASSERT_TRUE(WriteText(dir_ / "mark.q", "ZK"));
    EXPECT_THAT(Zkarc({"t", "mark.q"}).errors, HasSubstr("ends early"));
}

// An empty file fails as the reader fails on it, while its input is primed (status 7), and is
// called empty: by name and on standard input.
TEST_F(ZkarcTest, AnEmptyFileIsCalledEmpty) {
    ASSERT_TRUE(WriteText(dir_ / "empty.q", ""));
    for (const char* command : {"l", "t", "x"}) {
        const ProcessResult result = Zkarc({command, "empty.q"});
        EXPECT_EQ(result.exitCode, kZkarcFatal) << command;
        EXPECT_EQ(result.errors, "zkarc: empty.q: the file is empty, not an archive (status 7)\n")
            << command;
    }
    const ProcessResult piped = Zkarc({"t", "-"}, "");
    EXPECT_EQ(piped.errors,
              "zkarc: standard input: the file is empty, not an archive (status 7)\n");
}

// The mark is judged by the reader, through the volumes it joins: a first volume of one byte
// whose second byte starts the next volume is read on, as any volume set is.
TEST_F(ZkarcTest, AMarkSplitAcrossVolumesIsRead) {
    const std::string archive = CreateArchive();
    const std::string bytes = archive_test::ReadText(archive);
    ASSERT_GT(bytes.size(), 4u);
    ASSERT_TRUE(WriteText(dir_ / "split.q", bytes.substr(0, 1)));
    ASSERT_TRUE(WriteText(dir_ / "split.002", std::string("\x02\x00", 2) + bytes.substr(1)));
    const ProcessResult tested = Zkarc({"t", "split.q"});
    EXPECT_EQ(tested.exitCode, kZkarcOk) << tested.errors;
    EXPECT_THAT(tested.errors, Not(HasSubstr("not an archive")));
}

// No command aborts when the temporary directory cannot be used: those that need it say which
// directory it is and where it came from, the others do not notice.
TEST_F(ZkarcTest, AnUnusableTemporaryDirectoryNeverAborts) {
    const std::string archive = CreateArchive();
    const std::string program = BuiltProgram("tamupd");
    const std::string nowhere = Native(dir_ / "nowhere");
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int status;
    };
    const Case cases[] = {
        {{"c", "new.q", "src"}, "", kZkarcOk},
        {{"l", Native(archive)}, "", kZkarcOk},
        {{"x", Native(archive), "-d", "out"}, "", kZkarcOk},
        {{"t", "-"}, archive_test::ReadText(archive), kZkarcFatal},
        {{"l", program}, "", kZkarcFatal},
        {{"sfx", "update", "src", "--stub", program}, "", kZkarcFatal},
    };
    for (const Case& c : cases) {
        const ProcessResult result = ZkarcIn(dir_.path(), c.arguments, c.input, nowhere);
        EXPECT_EQ(result.exitCode, c.status) << c.arguments[0] << " " << c.arguments[1] << "\n"
                                             << result.errors;
        if (c.status == kZkarcFatal) {
            EXPECT_THAT(result.errors, HasSubstr("cannot use the temporary directory " + nowhere))
                << c.arguments[0];
        }
    }
    EXPECT_FALSE(test_support::Exists(dir_ / "update"));
}

}  // namespace
