// zkarc create as tar users type it: -C, --null with -T, "./" in exclusions, absolute paths
// stored without their root, and -v SIZE judged by the words alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools/zkarc_test_fixture.h"

namespace {

namespace fs = std::filesystem;
using archive_test::WriteText;
using e2e::kZkarcFatal;
using e2e::kZkarcOk;
using test_support::Native;
using test_support::ProcessResult;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using zkarc_test::ZkarcTest;

// -C DIR reads the inputs from below DIR and names them as from inside it; the archive's name,
// the -T lists and the exclusions stay as typed. "./" at the start of an exclusion anchors it
// at the top; without it a pattern matches at any depth.
TEST_F(ZkarcTest, DirectoryListsAndAnchoredExclusions) {
    ASSERT_TRUE(WriteText(dir_ / "zero-ended.txt", std::string("src/a.txt\0src/sub/deep\0", 23)));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(src_ + "\\deep"));
    ASSERT_TRUE(WriteText(src_ + "\\deep\\top.txt", "top"));
    struct Case {
        std::vector<std::string> options;
        std::string input;
        std::vector<std::string> stored;
    };
    const Case cases[] = {
        {{"-C", "src", "a.txt", "sub/deep"}, "", {"a.txt", "sub\\deep\\text.txt"}},
        {{"-C", "src", ".", "--exclude", "./sub"}, "", {"a.txt", "deep\\top.txt", "empty.bin"}},
        {{"-C", "src", ".", "--exclude", "./deep"},
         "",
         {"a.txt", "empty.bin", "sub\\big.bin", "sub\\deep\\text.txt"}},
        {{"-C", "src", ".", "--exclude", "deep"}, "", {"a.txt", "empty.bin", "sub\\big.bin"}},
        {{"src", "--exclude", "./src/sub", "--exclude", "./src/deep"},
         "",
         {"src\\a.txt", "src\\empty.bin"}},
        {{"--null", "-T", "zero-ended.txt"}, "", {"src\\a.txt", "src\\sub\\deep\\text.txt"}},
        {{"--null", "-T", "-"},
         std::string("src/sub/big.bin\0src/a.txt", 25),
         {"src\\sub\\big.bin", "src\\a.txt"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"c", "-f", "habits.q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::string shown;
        for (const std::string& option : c.options) shown += " " + option;
        const ProcessResult created = Zkarc(arguments, c.input);
        EXPECT_EQ(created.exitCode, kZkarcOk) << shown << "\n" << created.errors;
        EXPECT_EQ(StoredNames(dir_ / "habits.q"), c.stored) << shown;
    }
    // From inside the directory, as "cd data && zkarc c ../x.q . --exclude ./build" is typed.
    const ProcessResult inside =
        ZkarcIn(src_, {"c", Native(dir_ / "inside.q"), ".", "--exclude", "./sub"});
    EXPECT_EQ(inside.exitCode, kZkarcOk) << inside.errors;
    EXPECT_EQ(StoredNames(dir_ / "inside.q"),
              (std::vector<std::string>{"a.txt", "deep\\top.txt", "empty.bin"}));
    // A directory that is not there is a failure that names it; nothing is written.
    const ProcessResult missing = Zkarc({"c", "none.q", "-C", "nosuch", "a.txt"});
    EXPECT_EQ(missing.exitCode, kZkarcFatal);
    EXPECT_THAT(missing.errors, HasSubstr("nosuch"));
    EXPECT_FALSE(test_support::Exists(dir_ / "none.q"));
    // extract -C is -d, as tar's.
    const ProcessResult extracted = Zkarc({"x", "inside.q", "-C", "out"});
    EXPECT_EQ(extracted.exitCode, kZkarcOk) << extracted.errors;
    EXPECT_TRUE(test_support::Exists(dir_ / "out\\deep\\top.txt"));
}

#ifndef _WIN32
// A symbolic link on the way into the destination is never followed: the entries behind it are
// not extracted, each with a message that names the link, the others are, and the exit status
// is 2 at the end, as tar's. All or nothing stops there and changes nothing.
TEST_F(ZkarcTest, ALinkOnTheWayIsNamedAndTheOtherEntriesGoOn) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "tree"));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "tree\\docs"));
    ASSERT_TRUE(WriteText(dir_ / "tree\\a.txt", "first"));
    ASSERT_TRUE(WriteText(dir_ / "tree\\docs\\b.txt", "behind the link"));
    ASSERT_TRUE(WriteText(dir_ / "tree\\z.txt", "last"));
    const ProcessResult created = Zkarc({"c", "linked.q", "-C", "tree", "."});
    ASSERT_EQ(created.exitCode, kZkarcOk) << created.errors;
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "out"));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "elsewhere"));
    fs::create_directory_symlink(Native(dir_ / "elsewhere"), Native(dir_ / "out\\docs"));

    const ProcessResult extracted = Zkarc({"x", "linked.q", "-d", "out"});
    EXPECT_EQ(extracted.exitCode, kZkarcFatal);
    EXPECT_THAT(extracted.errors,
                HasSubstr("zkarc: docs/b.txt: not extracted: out/docs is a symbolic link, which "
                          "extraction does not follow (status 10)\n"));
    EXPECT_THAT(extracted.errors, HasSubstr("1 entry was not extracted"));
    EXPECT_EQ(archive_test::ReadText(dir_ / "out\\a.txt"), "first");
    EXPECT_EQ(archive_test::ReadText(dir_ / "out\\z.txt"), "last");
    EXPECT_EQ(test_support::ListTreeOnDisk(dir_ / "elsewhere"), std::vector<std::string>{});

    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "out2"));
    fs::create_directory_symlink(Native(dir_ / "elsewhere"), Native(dir_ / "out2\\docs"));
    const ProcessResult allOrNothing = Zkarc({"x", "linked.q", "-d", "out2", "--all-or-nothing"});
    EXPECT_EQ(allOrNothing.exitCode, kZkarcFatal);
    EXPECT_FALSE(test_support::Exists(dir_ / "out2\\a.txt"));
    EXPECT_EQ(test_support::ListTreeOnDisk(dir_ / "elsewhere"), std::vector<std::string>{});
}

// An absolute path is stored without its leading '/', said once on standard error, so that two
// directories of the same name in different places stay apart.
TEST_F(ZkarcTest, AbsolutePathsLoseTheirRootOnly) {
    for (const char* place : {"one", "two"}) {
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / place));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / place + "\\etc"));
        ASSERT_TRUE(WriteText(dir_ / place + "\\etc\\conf", place));
    }
    const std::string one = Native(dir_ / "one\\etc");
    const std::string two = Native(dir_ / "two\\etc");
    const ProcessResult created = Zkarc({"c", "abs.q", one, two});
    EXPECT_EQ(created.exitCode, kZkarcOk) << created.errors;
    const std::string noted = "zkarc: leading '/' taken off the stored names\n";
    EXPECT_EQ(created.errors, noted);
    std::string first = one.substr(1) + "/conf";
    std::string second = two.substr(1) + "/conf";
    for (std::string* name : {&first, &second}) {
        for (char& c : *name) c = c == '/' ? '\\' : c;
    }
    EXPECT_THAT(StoredNames(dir_ / "abs.q"), ElementsAre(first, second));
    const ProcessResult extracted = Zkarc({"x", "abs.q", "-d", "out"});
    EXPECT_EQ(extracted.exitCode, kZkarcOk) << extracted.errors;
    EXPECT_EQ(archive_test::ReadText(dir_ / "out" + "\\" + second), "two");
}
#endif

// create's -v followed by a word that reads as a size is the volume size, whether or not a file
// of that name exists; a file named so goes as ./NAME, and -v before anything else is verbose.
TEST_F(ZkarcTest, VolumeSizeAfterVIsJudgedByTheWordAlone) {
    ASSERT_TRUE(WriteText(dir_ / "8k", "a file named like a size"));
    const ProcessResult split = Zkarc({"c", "split.q", "-v", "8k", "src"});
    EXPECT_EQ(split.exitCode, kZkarcOk) << split.errors;
    EXPECT_THAT(split.output, HasSubstr("volumes"));
    EXPECT_THAT(StoredNames(dir_ / "split.q"), Not(::testing::Contains("8k")));
    const ProcessResult named = Zkarc({"c", "named.q", "-v", "./8k"});
    EXPECT_EQ(named.exitCode, kZkarcOk) << named.errors;
    EXPECT_THAT(named.output, HasSubstr("a 8k\n"));
    EXPECT_THAT(StoredNames(dir_ / "named.q"), ElementsAre("8k"));
    const ProcessResult joined = Zkarc({"c", "joined.q", "-v8k", "src"});
    EXPECT_EQ(joined.exitCode, kZkarcOk) << joined.errors;
    EXPECT_THAT(joined.output, HasSubstr("volumes"));
}

}  // namespace
