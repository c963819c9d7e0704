// zkarc end to end: create, list, test and extract a tree, across volumes too; selected entries,
// standard input and output, keeping existing files; exit statuses, and failures that say what
// failed, where and the system's reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive_test_support.h"
#include "e2e/exit_codes.h"
#include "platform/system_error.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "tools/zkarc_test_fixture.h"

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using archive_test::ReadText;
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

namespace fs = std::filesystem;

namespace {

using zkarc_test::BuiltProgram;
using zkarc_test::ZkarcTest;

// One archive goes through all four commands: create with table size 12 and a comment, list with
// native and with stored names, test, which must write nothing, and extract, compared with the
// fixture's tree.
TEST_F(ZkarcTest, CreateListTestExtractRoundTrip) {
    const std::string archive = dir_ / "tree.q";
    ProcessResult created =
        Zkarc({"create", Native(archive), "src", "-t", "12", "--comment", "from the test"});
    ASSERT_EQ(created.exitCode, kZkarcOk) << created.errors;

    // Names as extraction writes them ('/' on POSIX), or as stored with --stored-names.
    ProcessResult listed = Zkarc({"l", Native(archive)});
    ASSERT_EQ(listed.exitCode, kZkarcOk) << listed.errors;
#ifdef _WIN32
    const std::string sep = "\\";
#else
    const std::string sep = "/";
#endif
    EXPECT_THAT(listed.output, HasSubstr("1995-10-11 09:50:00  src" + sep + "sub" + sep + "deep" +
                                         sep + "text.txt"));
    EXPECT_THAT(listed.output,
                HasSubstr("20000  2001-02-03 04:05:06  src" + sep + "sub" + sep + "big.bin"));
    EXPECT_THAT(listed.output, HasSubstr("0  2001-02-03 04:05:06  src" + sep + "empty.bin"));
    EXPECT_THAT(listed.output, HasSubstr("from the test"));
    EXPECT_THAT(listed.output, HasSubstr("4 entries"));
    // With --stored-names the expectations use a backslash on every platform, so the names are
    // shown as the archive keeps them and not converted.
    ProcessResult stored = Zkarc({"l", "--stored-names", Native(archive)});
    ASSERT_EQ(stored.exitCode, kZkarcOk) << stored.errors;
    EXPECT_THAT(stored.output, HasSubstr("1995-10-11 09:50:00  src\\sub\\deep\\text.txt"));
    EXPECT_THAT(stored.output, HasSubstr("0  2001-02-03 04:05:06  src\\empty.bin"));

    // The tree is listed before test runs, so the comparison afterwards shows that test created no
    // file or directory in the test's directory.
    const std::vector<std::string> before = ListTree(dir_.path());
    ProcessResult tested = Zkarc({"test", Native(archive)});
    EXPECT_EQ(tested.exitCode, kZkarcOk) << tested.errors;
    EXPECT_THAT(tested.output, HasSubstr("all OK"));
    EXPECT_EQ(ListTree(dir_.path()), before);  // nothing written

    const std::string out = dir_ / "out";
    ProcessResult extracted = Zkarc({"x", Native(archive), "-d", Native(out)});
    ASSERT_EQ(extracted.exitCode, kZkarcOk) << extracted.errors;
    // A clean extraction writes nothing at all to standard error.
    EXPECT_EQ(extracted.errors, "");
    ExpectExtractedTree(out);
}

// With -s 4000 the set has at least three volumes, and the later volumes take the archive's name
// up to its dot plus a three-digit number: vol.q, vol.002, vol.003. Extract is given only the
// first name and reads the rest from it.
TEST_F(ZkarcTest, RoundTripAcrossVolumes) {
    const std::string archive = dir_ / "vol.q";
    ProcessResult created = Zkarc({"c", Native(archive), "src", "-t", "12", "-s", "4000", "-1"});
    ASSERT_EQ(created.exitCode, kZkarcOk) << created.errors;
    EXPECT_TRUE(test_support::Exists(dir_ / "vol.002"));
    EXPECT_TRUE(test_support::Exists(dir_ / "vol.003"));

    const std::string out = dir_ / "out";
    ProcessResult extracted = Zkarc({"extract", Native(archive), "-d", Native(out)});
    ASSERT_EQ(extracted.exitCode, kZkarcOk) << extracted.errors;
    ExpectExtractedTree(out);
}

// create's -v is verbose, but a size after it (or joined to it) still splits into volumes, as
// it did before -s and as 7z's -v does, whatever files exist: a path named like a size is
// written ./4000.
TEST_F(ZkarcTest, CreateVerboseOrVolumeSizeByWhatFollows) {
    // options go after the fixed "c -f -t 12 -1". volumes expects split.002 to exist afterwards,
    // and verbose expects a file name in the output.
    struct Case {
        std::vector<std::string> options;
        bool volumes;
        bool verbose;
    };
    // In the last case -v is followed by -s, which is not a size, so -v is verbose and -s still
    // gives the volume size; both flags hold.
    const Case cases[] = {
        {{"-v", "4000"}, true, false},
        {{"-v4k"}, true, false},
        {{"-v"}, false, true},
        {{"-v", "-s", "4000"}, true, true},
    };
    for (const Case& c : cases) {
        const std::string archive = dir_ / "split.q";
        // The second volume is removed before each case, so a split.002 left by an earlier case
        // cannot pass for this case's volumes.
        fs::remove(fs::path(Native(dir_ / "split.002")));
        std::vector<std::string> arguments = {"c", "-f", "-t", "12", "-1"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back(Native(archive));
        arguments.push_back("src");
        ProcessResult created = Zkarc(arguments);
        // The failure messages name the case by its first option or by its option count, since the
        // cases differ in those.
        ASSERT_EQ(created.exitCode, kZkarcOk) << c.options[0] << ": " << created.errors;
        EXPECT_EQ(test_support::Exists(dir_ / "split.002"), c.volumes) << c.options.size();
        // a.txt appears in create's output only when verbose names each file it stores.
        EXPECT_EQ(created.output.find("a.txt") != std::string::npos, c.verbose)
            << c.options.size() << created.output;
    }
    // With a directory named 4000 in the working directory, "-v 4000" is still the volume
    // size; "-v ./4000" is -v and a path: here the archive's name, which create then refuses
    // as a directory.
    fs::create_directory(fs::path(Native(dir_ / "4000")));
    // The words alone decide: 4000 reads as a size even though a directory of that name now
    // exists, and p.002 shows the set was split.
    ProcessResult sized = Zkarc({"c", "-v", "4000", Native(dir_ / "p.q"), "src"});
    EXPECT_EQ(sized.exitCode, kZkarcOk) << sized.errors;
    EXPECT_TRUE(test_support::Exists(dir_ / "p.002"));
    ProcessResult path = Zkarc({"c", "-v", "./4000", Native(dir_ / "p.q"), "src"});
    // The refusal comes when create opens its output, so it exits fatal and not with a usage
    // error.
    EXPECT_EQ(path.exitCode, kZkarcFatal);
    EXPECT_THAT(path.errors, HasSubstr("directory"));
}

TEST_F(ZkarcTest, TableSizeIsChosenFromTheInputAndBestIsTheStrongestLevel) {
    size_t total = 0;
    for (const auto& [name, data] : files_) total += data.size();
    // smallest becomes the exponent of the smallest power of two at least the total input size:
    // for 50018 bytes, 2^15 = 32768 is too small and the loop stops at 16.
    int32_t smallest = 0;
    while ((size_t{1} << smallest) < total) ++smallest;

    const std::string fast = dir_ / "fast.q", best = dir_ / "best.q";
    ASSERT_EQ(Zkarc({"c", Native(fast), "src", "-1"}).exitCode, kZkarcOk);
    ProcessResult created = Zkarc({"c", Native(best), "src", "--best"});
    ASSERT_EQ(created.exitCode, kZkarcOk) << created.errors;
    std::vector<uint8_t> fastBytes, bestBytes;
    ASSERT_TRUE(test_support::ReadBytes(fast, fastBytes));
    ASSERT_TRUE(test_support::ReadBytes(best, bestBytes));
    // The size check guards the read of byte 6 below.
    ASSERT_GT(bestBytes.size(), 8u);
    // With --best the table size follows the input, and the header keeps it as this exponent, not
    // as a byte count.
    EXPECT_EQ(bestBytes[6], smallest);  // the header's table size
    // The strongest level must give a smaller archive than -1 on the same tree.
    EXPECT_LT(bestBytes.size(), fastBytes.size());

    const std::string out = dir_ / "out";
    ASSERT_EQ(Zkarc({"x", Native(best), "-d", Native(out)}).exitCode, kZkarcOk);
    ExpectExtractedTree(out);
}

// The set is split, then its second volume removed; test must fail, and its message must name the
// missing volume.
TEST_F(ZkarcTest, MissingVolumeFailsWhenNobodyCanBeAsked) {
    const std::string archive = dir_ / "vol.q";
    ASSERT_EQ(Zkarc({"c", Native(archive), "src", "-s", "4000"}).exitCode, kZkarcOk);
    ASSERT_TRUE(test_support::Exists(dir_ / "vol.002"));
    fs::remove(Native(dir_ / "vol.002"));
    ProcessResult tested = Zkarc({"t", Native(archive)});
    EXPECT_NE(tested.exitCode, kZkarcOk);
    EXPECT_THAT(tested.errors, HasSubstr("vol.002"));
}

TEST_F(ZkarcTest, BrokenChecksumStopsTheExtraction) {
    const std::string archive = dir_ / "broken.q";
    // The index 1 breaks the checksum of E1.TXT, the second of three entries.
    ASSERT_TRUE(test_support::WriteBytes(
        archive, archive_test::MakeArchiveWithBrokenChecksum(
                     {Entry("E0.TXT", Bytes("good first")), Entry("E1.TXT", Bytes("broken")),
                      Entry("E2.TXT", Bytes("good third"))},
                     1)));
    const std::string out = dir_ / "out";
    ProcessResult extracted = Zkarc({"x", Native(archive), "-d", Native(out)});
    // Extraction stops at the broken entry: E0.TXT is already written and kept, E2.TXT is never
    // written, and the only message is one exact line.
    EXPECT_EQ(extracted.exitCode, kZkarcFatal);
    EXPECT_EQ(extracted.errors, "zkarc: E1.TXT: checksum mismatch (status 18)\n");
    EXPECT_THAT(ListTree(out), ElementsAre("E0.TXT"));
    EXPECT_EQ(ReadText(out + "\\E0.TXT"), "good first");

    // Test reports the broken entry with the same single line and the same fatal status as
    // extraction.
    ProcessResult tested = Zkarc({"t", Native(archive)});
    EXPECT_EQ(tested.exitCode, kZkarcFatal);
    EXPECT_EQ(tested.errors, "zkarc: E1.TXT: checksum mismatch (status 18)\n");
}

// Each failure names what failed and where, gives the system's reason when a system call
// failed, and the archive's status number for scripts; never the internal names.
TEST_F(ZkarcTest, FailuresSayWhatFailedWhereAndTheSystemsReason) {
    // Five failures are provoked in turn and checked at the end together: a missing archive, a
    // file that is no archive, a single file cut short, a set with a volume missing and an output
    // directory that is a file.
    const std::string archive = CreateArchive();
#ifdef _WIN32
    // On Windows only the status is matched, since the system's text depends on the user's
    // language; on POSIX strerror(ENOENT) gives the exact text.
    const std::string noSuchFile = "(status 3)";  // the system's text is in the user's language
#else
    const std::string noSuchFile = std::string(std::strerror(ENOENT)) + " (status 3)";
#endif
    ProcessResult missing = Zkarc({"t", Native(dir_ / "missing.q")});
    EXPECT_EQ(missing.exitCode, kZkarcFatal);
    EXPECT_THAT(missing.errors,
                HasSubstr("zkarc: cannot open " + Native(dir_ / "missing.q") + ": "));
    EXPECT_THAT(missing.errors, HasSubstr(noSuchFile));
    // A message containing ": (status" would have an empty reason between the path and the status.
    EXPECT_THAT(missing.errors, Not(HasSubstr(": (status")));  // a reason is given

    ASSERT_TRUE(WriteText(dir_ / "junk.q", "PK this is not an archive"));
    // A short text file that is no archive gives status 9, in one exact line that names the file.
    ProcessResult junk = Zkarc({"l", Native(dir_ / "junk.q")});
    EXPECT_EQ(junk.exitCode, kZkarcFatal);
    EXPECT_EQ(junk.errors, "zkarc: " + Native(dir_ / "junk.q") + ": not an archive (status 9)\n");

    // A single file cut short: no volume beside it is named, as none ever existed.
    const std::string text = ArchiveText(archive);
    // Only the first half of a valid archive is written, so reading runs out before the end.
    ASSERT_TRUE(WriteText(dir_ / "cut.q", text.substr(0, text.size() / 2)));
    ProcessResult cut = Zkarc({"t", Native(dir_ / "cut.q")});
    EXPECT_EQ(cut.exitCode, kZkarcFatal);
    EXPECT_THAT(cut.errors, HasSubstr(Native(dir_ / "cut.q") + ": the archive ends early in "));
    EXPECT_THAT(cut.errors, Not(HasSubstr("cut.002")));

    // A volume set with a volume missing names it, with the system's reason.
    ASSERT_EQ(Zkarc({"c", Native(dir_ / "vol.q"), "src", "-v", "4000"}).exitCode, kZkarcOk);
    ASSERT_TRUE(test_support::Exists(dir_ / "vol.003"));
    fs::remove(Native(dir_ / "vol.002"));
    ProcessResult gap = Zkarc({"t", Native(dir_ / "vol.q")});
    EXPECT_EQ(gap.exitCode, kZkarcFatal);
    EXPECT_THAT(gap.errors, HasSubstr("cannot open volume " + Native(dir_ / "vol.002")));
    EXPECT_THAT(gap.errors, HasSubstr(noSuchFile));

    // An output directory that is a file.
    ASSERT_TRUE(WriteText(dir_ / "file", "a file"));
    // With -d naming a file, the first entry, src\a.txt, cannot be written below it, and the
    // message names that entry and gives status 10.
    ProcessResult blocked = Zkarc({"x", Native(archive), "-d", Native(dir_ / "file")});
    EXPECT_EQ(blocked.exitCode, kZkarcFatal);
    EXPECT_THAT(blocked.errors, HasSubstr("zkarc: " + Native("src\\a.txt") + ": "));
    EXPECT_THAT(blocked.errors, HasSubstr("(status 10)"));

    // Every one of the five messages is checked for the capitalised word "Status".
    for (const ProcessResult* result : {&missing, &junk, &cut, &gap, &blocked}) {
        EXPECT_THAT(result->errors, Not(HasSubstr("Status"))) << result->errors;
    }
}

// One run of the program with its expected exit status and a text that must appear in its output.
struct ExitCase {
    std::vector<std::string> arguments;  // "ARCHIVE" stands for the test's archive
    int status;
    const char* message;  // in standard output or error
};

// 0 ok, 2 fatal, 7 for every usage error (CLI11's too), with a message that helps.
TEST_F(ZkarcTest, ExitStatuses) {
    const std::string archive = CreateArchive();
    // The cases cover success, --version, a missing or unknown command, an unknown option, a
    // missing ARCHIVE, a table size of 31, option pairs that exclude each other (-k with
    // --overwrite, -c with -d) and two fatal failures.
    const std::vector<ExitCase> cases = {
        {{"t", "ARCHIVE"}, kZkarcOk, "all OK"},
        {{"--version"}, kZkarcOk, "zkarc 1."},
        {{}, kZkarcUsage, "no command given; the commands are: create (c), list (l)"},
        {{"foo"}, kZkarcUsage, "unknown command 'foo'; the commands are: create (c), list (l)"},
        {{"--nosuch"}, kZkarcUsage, "--nosuch"},
        {{"x"}, kZkarcUsage, "ARCHIVE is required"},
        {{"c", "new.q", "src", "-t", "31"}, kZkarcUsage, "31"},
        {{"x", "ARCHIVE", "-k", "--overwrite"}, kZkarcUsage, "--overwrite"},
        {{"x", "ARCHIVE", "-c", "-d", "out"}, kZkarcUsage, "--directory"},
        {{"t", "missing.q"}, kZkarcFatal, "cannot open missing.q"},
        {{"x", "ARCHIVE", "-d", "out", "nosuch*"}, kZkarcFatal, "nosuch*: not found in"},
    };
    for (const ExitCase& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        for (std::string& argument : arguments) {
            // The placeholder is replaced in a copy, so c.arguments still shows "ARCHIVE" in the
            // failure message.
            if (argument == "ARCHIVE") argument = Native(archive);
        }
        std::string shown;
        for (const std::string& argument : c.arguments) shown += " " + argument;
        const ProcessResult result = Zkarc(arguments);
        EXPECT_EQ(result.exitCode, c.status) << shown << "\n" << result.errors;
        // The message may go to either stream, so both are searched together.
        EXPECT_THAT(result.output + result.errors, HasSubstr(c.message)) << shown;
    }
    // new.q, given relative, is looked for in dir_; the usage error for -t 31 must come before
    // anything is written.
    EXPECT_FALSE(test_support::Exists(dir_ / "new.q"));
}

// names follow the archive on the command line; extracted is what ListTree must give below out,
// including the parent directories that extraction makes.
struct SelectionCase {
    std::vector<std::string> names;
    std::vector<std::string> extracted;  // below out
};

// Names and patterns select entries as stored, with / or \ between directories; a directory
// selects what is below it. Test checks the same selection.
TEST_F(ZkarcTest, ExtractsOnlyTheSelectedEntries) {
    const std::string archive = CreateArchive();
    // The cases use '/' and '\' between directories, a directory with a trailing '/', '*' that
    // matches across directories (*.txt finds src\sub\deep\text.txt), '?' and a bracket range
    // together, and '*' below a given directory.
    const std::vector<SelectionCase> cases = {
        {{"src/a.txt"}, {"src", "src\\a.txt"}},
        {{"src\\sub\\deep\\text.txt"},
         {"src", "src\\sub", "src\\sub\\deep", "src\\sub\\deep\\text.txt"}},
        {{"src/sub/"},
         {"src", "src\\sub", "src\\sub\\big.bin", "src\\sub\\deep", "src\\sub\\deep\\text.txt"}},
        {{"*.txt"},
         {"src", "src\\a.txt", "src\\sub", "src\\sub\\deep", "src\\sub\\deep\\text.txt"}},
        {{"src/?.txt", "src/[e-f]*"}, {"src", "src\\a.txt", "src\\empty.bin"}},
        {{"src/sub/*.bin"}, {"src", "src\\sub", "src\\sub\\big.bin"}},
    };
    int run = 0;
    for (const SelectionCase& c : cases) {
        // Each case gets a directory of its own, so files from earlier cases cannot pass for this
        // one's.
        const std::string out = dir_ / ("out" + std::to_string(run++));
        std::vector<std::string> arguments = {"x", Native(archive), "-d", Native(out)};
        arguments.insert(arguments.end(), c.names.begin(), c.names.end());
        const ProcessResult result = Zkarc(arguments);
        EXPECT_EQ(result.exitCode, kZkarcOk) << c.names[0] << result.errors;
        EXPECT_EQ(ListTree(out), c.extracted) << c.names[0];
        for (const auto& [name, data] : files_) {
            std::vector<uint8_t> got;
            // Only files that were extracted are compared with their sources; which files are
            // present is checked by the list above.
            if (test_support::ReadBytes(out + "\\src\\" + name, got)) {
                EXPECT_TRUE(got == data) << name;
            }
        }
    }

    // With -v, test prints one line per checked entry; src/sub selects the two entries below it,
    // 50012 bytes in all.
    ProcessResult tested = Zkarc({"t", "-v", Native(archive), "src/sub"});
    EXPECT_EQ(tested.exitCode, kZkarcOk) << tested.errors;
    // Names as list shows them ('/' on POSIX).
    EXPECT_EQ(tested.output, Native("ok  src\\sub\\big.bin\nok  src\\sub\\deep\\text.txt\n") +
                                 "2 entries, 50012 bytes: all OK\n");

    // A name that selects nothing fails the command, after the others were extracted.
    const std::string out = dir_ / "partial";
    // src/a.txt is still extracted even though nosuch selects nothing and makes the command fatal.
    ProcessResult partial = Zkarc({"x", Native(archive), "-d", Native(out), "src/a.txt", "nosuch"});
    EXPECT_EQ(partial.exitCode, kZkarcFatal);
    EXPECT_EQ(partial.errors, "zkarc: nosuch: not found in " + Native(archive) + "\n");
    EXPECT_THAT(ListTree(out), ElementsAre("src", "src\\a.txt"));
}

// "-" reads the archive from standard input; -c writes the entries to standard output, with
// everything else on standard error.
TEST_F(ZkarcTest, StandardInputAndOutput) {
    const std::string archive = CreateArchive();
    const std::string text = ArchiveText(archive);

    // The second argument to Zkarc is fed to the program as its standard input.
    ProcessResult listed = Zkarc({"l", "-"}, text);
    EXPECT_EQ(listed.exitCode, kZkarcOk) << listed.errors;
    EXPECT_THAT(listed.output, HasSubstr("4 entries"));

    ProcessResult tested = Zkarc({"t", "-"}, text);
    EXPECT_EQ(tested.exitCode, kZkarcOk) << tested.errors;
    // The four entries hold 50018 bytes in all.
    EXPECT_EQ(tested.output, "4 entries, 50018 bytes: all OK\n");

    const std::string out = dir_ / "out";
    ProcessResult extracted = Zkarc({"x", "-", "-d", Native(out)}, text);
    EXPECT_EQ(extracted.exitCode, kZkarcOk) << extracted.errors;
    ExpectExtractedTree(out);

    // One entry, then two in stored order, to standard output; from a file and from a pipe.
    const std::string deepText = ReadText(src_ + "\\sub\\deep\\text.txt");
    // Both sources, the archive's file and "-", must give the same output byte for byte.
    for (const std::string& source : {Native(archive), std::string("-")}) {
        // Input only for "-": a process that never reads it would leave the writer blocked
        // under Wine, where a full pipe does not notice its reader's end.
        const std::string input = source == "-" ? text : "";
        // With -c, standard output holds only the entry's contents, and standard error stays empty
        // when -v is not given.
        ProcessResult one = Zkarc({"x", "-c", source, "src/a.txt"}, input);
        EXPECT_EQ(one.exitCode, kZkarcOk) << one.errors;
        EXPECT_EQ(one.output, "hello\n");
        EXPECT_EQ(one.errors, "");
        // --stdout works like -c, and with -v the names and summary go to standard error, leaving
        // standard output to the contents, in stored order: a.txt, then text.txt.
        ProcessResult two = Zkarc({"x", source, "--stdout", "-v", "*.txt"}, input);
        EXPECT_EQ(two.exitCode, kZkarcOk) << two.errors;
        EXPECT_TRUE(two.output == "hello\n" + deepText);
        // The byte count is the two entries' sizes: 6 for "hello\n" plus the size of the deep
        // text.
        EXPECT_EQ(two.errors, Native("x   src\\a.txt\nx   src\\sub\\deep\\text.txt\n") +
                                  "2 entries, " + std::to_string(6 + deepText.size()) +
                                  " bytes: all OK\n");
    }

    // Standard input that ends early, or is empty.
    ProcessResult cut = Zkarc({"t", "-"}, text.substr(0, text.size() - 100));
    // The input is the archive less its last 100 bytes, so reading runs out and the message names
    // standard input as the source.
    EXPECT_EQ(cut.exitCode, kZkarcFatal);
    EXPECT_THAT(cut.errors, HasSubstr("zkarc: standard input: the archive ends early in "));
    // Empty standard input is refused too, naming standard input.
    ProcessResult empty = Zkarc({"l", "-"}, "");
    EXPECT_EQ(empty.exitCode, kZkarcFatal);
    EXPECT_THAT(empty.errors, HasSubstr("standard input"));
}

// Existing files are replaced unless -k keeps them; --overwrite says the default.
TEST_F(ZkarcTest, KeepOrOverwriteExistingFiles) {
    const std::string archive = CreateArchive();
    // option is the flag added to the command line; kept says whether the old a.txt must survive;
    // summary is the exact standard output expected.
    struct Case {
        const char* option;  // nullptr: none
        bool kept;
        const char* summary;
    };
    // Kept files are left out of the counts: 4 entries and 50018 bytes less a.txt's 6 bytes give 3
    // entries and 50012 bytes.
    const Case cases[] = {
        {nullptr, false, "4 entries, 50018 bytes: all OK\n"},
        {"--overwrite", false, "4 entries, 50018 bytes: all OK\n"},
        {"-k", true, "3 entries, 50012 bytes, 1 existing files kept: all OK\n"},
        {"--keep-old-files", true, "3 entries, 50012 bytes, 1 existing files kept: all OK\n"},
    };
    int run = 0;
    for (const Case& c : cases) {
        const std::string out = dir_ / ("out" + std::to_string(run++));
        // Each case starts with a fresh tree holding an old src\a.txt, containing "old\n", where
        // extraction will write.
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out + "\\src"));
        ASSERT_TRUE(WriteText(out + "\\src\\a.txt", "old\n"));
        std::vector<std::string> arguments = {"x", Native(archive), "-d", Native(out)};
        if (c.option) arguments.push_back(c.option);
        const ProcessResult result = Zkarc(arguments);
        const std::string shown = c.option ? c.option : "(default)";
        EXPECT_EQ(result.exitCode, kZkarcOk) << shown << result.errors;
        EXPECT_EQ(result.output, c.summary) << shown;
        EXPECT_EQ(ReadText(out + "\\src\\a.txt"), c.kept ? "old\n" : "hello\n") << shown;
        // The other entries are written in every case, so -k affects only the file that already
        // exists.
        EXPECT_EQ(ReadText(out + "\\src\\sub\\deep\\text.txt"),
                  ReadText(src_ + "\\sub\\deep\\text.txt"))
            << shown;
    }
}

// -k looks for an existing file where extraction would write the entry, by the same rule: a
// name that extraction refuses is refused with -k too, even when something is at the path that
// the name points to, and that file stays as it was.
TEST_F(ZkarcTest, KeepOldFilesLooksWhereExtractionWrites) {
    const std::string archive = dir_ / "names.q";
    // The second entry's name climbs out of the output directory with "..".
    ASSERT_TRUE(test_support::WriteBytes(
        archive, archive_test::MakeArchive({Entry("SUB\\OLD.TXT", Bytes("new\n")),
                                            Entry("..\\OUTSIDE.TXT", Bytes("new\n"))})));
    struct Case {
        const char* option;  // nullptr: none
        const char* old;     // SUB\OLD.TXT afterwards
    };
    // Without -k the old file is replaced by the entry's "new\n"; with -k it stays "old\n".
    const Case cases[] = {{nullptr, "new\n"}, {"-k", "old\n"}};
    std::vector<std::string> errors;
    int run = 0;
    for (const Case& c : cases) {
        // top holds out, and OUTSIDE.TXT sits in top, where the ".." entry would land; a -k that
        // looked there would find an existing file.
        const std::string top = dir_ / ("top" + std::to_string(run++));
        const std::string out = top + "\\out";
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(top));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(out + "\\SUB"));
        ASSERT_TRUE(WriteText(out + "\\SUB\\OLD.TXT", "old\n"));
        ASSERT_TRUE(WriteText(top + "\\OUTSIDE.TXT", "outside\n"));
        std::vector<std::string> arguments = {"x", Native(archive), "-d", Native(out)};
        if (c.option) arguments.push_back(c.option);
        const ProcessResult result = Zkarc(arguments);
        const std::string shown = c.option ? c.option : "(default)";
        // Both runs fail on the ".." entry, which is refused whether or not -k is given.
        EXPECT_EQ(result.exitCode, kZkarcFatal) << shown << result.errors;
        EXPECT_THAT(result.errors, HasSubstr("OUTSIDE.TXT")) << shown;
        errors.push_back(result.errors);
        EXPECT_EQ(ReadText(out + "\\SUB\\OLD.TXT"), c.old) << shown;
        EXPECT_EQ(ReadText(top + "\\OUTSIDE.TXT"), "outside\n") << shown;
        // The tree must keep exactly these four names: nothing is created beside out or above it.
        EXPECT_THAT(ListTree(top),
                    ElementsAre("OUTSIDE.TXT", "out", "out\\SUB", "out\\SUB\\OLD.TXT"))
            << shown;
    }
    EXPECT_EQ(errors[0], errors[1]);  // the refusal does not depend on -k
}

// Each command's help exits with success and mentions ARCHIVE; create's help names --table-size
// and extract's names -d.
TEST_F(ZkarcTest, HelpOnEveryCommand) {
    for (const char* command : {"create", "list", "test", "extract"}) {
        ProcessResult help = Zkarc({command, "--help"});
        EXPECT_EQ(help.exitCode, kZkarcOk) << command;
        EXPECT_THAT(help.output, HasSubstr("ARCHIVE")) << command;
    }
    EXPECT_THAT(Zkarc({"c", "--help"}).output, HasSubstr("--table-size"));
    EXPECT_THAT(Zkarc({"x", "--help"}).output, HasSubstr("-d"));
}

// Reads a whole file; a failed read is recorded as a test failure naming the path, and whatever
// was read is returned.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(test_support::ReadBytes(path, bytes)) << path;
    return bytes;
}

// Files in the test's directory whose name starts with "zkarc-" (temporary volumes).
std::vector<std::string> TemporaryFiles(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Native(directory))) {
        const std::string name = entry.path().filename().string();
        // rfind from position 0 can match only at the start of the name, so this is a prefix test.
        if (name.rfind("zkarc-", 0) == 0) found.push_back(name);
    }
    return found;
}

// Without -v, create prints the summary and "read back OK" but no file names, and writes nothing
// to standard error. With -v, each file is named as "a " plus its path, in order, before the
// summary, and no zkarc- file is left behind.
TEST_F(ZkarcTest, CreateNamesEachFileWithVerboseOnlyAndReadsBack) {
    const std::string archive = dir_ / "tree.q";
    ProcessResult quiet = Zkarc({"c", Native(archive), "src"});
    ASSERT_EQ(quiet.exitCode, kZkarcOk) << quiet.errors;
    EXPECT_THAT(quiet.output, ::testing::Not(HasSubstr("a.txt")));
    EXPECT_THAT(quiet.output, HasSubstr("4 entries"));
    EXPECT_THAT(quiet.output, HasSubstr("read back OK"));
    EXPECT_EQ(quiet.errors, "");

    ProcessResult verbose = Zkarc({"c", Native(archive), "src", "-v"});
    ASSERT_EQ(verbose.exitCode, kZkarcOk) << verbose.errors;
    // Names as the user's paths look.
#ifdef _WIN32
    const size_t first = verbose.output.find("a src\\a.txt\n");
    const size_t last = verbose.output.find("a src\\sub\\deep\\text.txt\n");
#else
    const size_t first = verbose.output.find("a src/a.txt\n");
    const size_t last = verbose.output.find("a src/sub/deep/text.txt\n");
#endif
    ASSERT_NE(first, std::string::npos) << verbose.output;
    ASSERT_NE(last, std::string::npos) << verbose.output;
    EXPECT_LT(first, last);
    EXPECT_LT(last, verbose.output.find("4 entries"));
    EXPECT_TRUE(TemporaryFiles(dir_.path()).empty());
}

TEST_F(ZkarcTest, TheLastLevelGivenWinsAndLevelZeroIsRefused) {
    const std::string fast = dir_ / "fast.q", best = dir_ / "best.q", other = dir_ / "other.q";
    ASSERT_EQ(Zkarc({"c", Native(fast), "src", "-1"}).exitCode, kZkarcOk);
    ASSERT_EQ(Zkarc({"c", Native(best), "src", "-9"}).exitCode, kZkarcOk);
    // -1 and -9 must give different bytes, or the comparisons below could not tell which level was
    // used.
    ASSERT_NE(FileBytes(fast), FileBytes(best));
    ASSERT_EQ(Zkarc({"c", Native(other), "src", "-1", "-9"}).exitCode, kZkarcOk);
    EXPECT_EQ(FileBytes(other), FileBytes(best));
    // --best counts as a level too, and a later -1 overrides it.
    ASSERT_EQ(Zkarc({"c", Native(other), "src", "--best", "-1"}).exitCode, kZkarcOk);
    EXPECT_EQ(FileBytes(other), FileBytes(fast));

    // Level 0 is a usage error whose message names -0, and no archive is written.
    ProcessResult zero = Zkarc({"c", "-0", Native(dir_ / "zero.q"), "src"});
    EXPECT_EQ(zero.exitCode, kZkarcUsage);
    EXPECT_THAT(zero.errors, HasSubstr("-0"));
    EXPECT_THAT(zero.errors, HasSubstr("not available"));
    EXPECT_FALSE(test_support::Exists(dir_ / "zero.q"));
}

// create refuses to replace a file that is not an archive and names -f in its message; the file
// keeps its text. With -f the file is replaced by an archive that tests OK.
TEST_F(ZkarcTest, CreateRefusesAFileThatIsNotAnArchiveUnlessForced) {
    const std::string notes = dir_ / "notes.txt";
    ASSERT_TRUE(WriteText(notes, "my notes"));
    ProcessResult refused = Zkarc({"c", Native(notes), "src"});
    EXPECT_EQ(refused.exitCode, kZkarcFatal);
    EXPECT_THAT(refused.errors, HasSubstr("not an archive"));
    EXPECT_THAT(refused.errors, HasSubstr("-f"));
    EXPECT_EQ(ReadText(notes), "my notes");

    ProcessResult forced = Zkarc({"c", "-f", Native(notes), "src"});
    ASSERT_EQ(forced.exitCode, kZkarcOk) << forced.errors;
    EXPECT_EQ(Zkarc({"t", Native(notes)}).exitCode, kZkarcOk);
    // An archive is replaced without -f.
    EXPECT_EQ(Zkarc({"c", Native(notes), Native(src_ + "\\a.txt")}).exitCode, kZkarcOk);
}

// A create that fails because its source is missing leaves the old archive's bytes unchanged and
// no zkarc- file in the directory.
TEST_F(ZkarcTest, AFailedCreateLeavesTheOldArchiveAndNoTemporaryFile) {
    const std::string archive = dir_ / "keep.q";
    ASSERT_EQ(Zkarc({"c", Native(archive), "src"}).exitCode, kZkarcOk);
    const std::vector<uint8_t> before = FileBytes(archive);
    ProcessResult failed = Zkarc({"c", Native(archive), Native(dir_ / "nowhere")});
    EXPECT_EQ(failed.exitCode, kZkarcFatal);
    EXPECT_THAT(failed.errors, HasSubstr("nowhere"));
    EXPECT_EQ(FileBytes(archive), before);
    EXPECT_TRUE(TemporaryFiles(dir_.path()).empty());

    // An output that cannot be created fails at once, with the system's reason.
    ProcessResult unwritable = Zkarc({"c", Native(dir_ / "no\\such\\dir.q"), "src"});
    EXPECT_EQ(unwritable.exitCode, kZkarcFatal);
    EXPECT_THAT(unwritable.errors, HasSubstr("cannot create"));
    EXPECT_EQ(unwritable.output, "");
}

TEST_F(ZkarcTest, VolumeSetsNeverOverwriteAnotherArchivesVolumes) {
    // Both names give the same later volumes: the name up to its first dot, so my.first.q and
    // my.second.q both continue at my.002.
    const std::string first = dir_ / "my.first.q", second = dir_ / "my.second.q";
    ASSERT_EQ(Zkarc({"c", Native(first), "src", "-s", "4k", "-1"}).exitCode, kZkarcOk);
    ASSERT_TRUE(test_support::Exists(dir_ / "my.002"));
    // With k as 1024, -s 4k makes every full volume 4096 bytes, and the first one is full because
    // a second exists.
    ASSERT_EQ(FileBytes(first).size(), 4096u);  // k is 1024
    const std::vector<uint8_t> volume2 = FileBytes(dir_ / "my.002");

    // The second set would need my.002, which belongs to the first; create refuses, writes no
    // my.second.q, leaves my.002 unchanged, and the first set still tests OK.
    ProcessResult clash = Zkarc({"c", Native(second), "src", "-s", "4k"});
    EXPECT_EQ(clash.exitCode, kZkarcFatal);
    EXPECT_THAT(clash.errors, HasSubstr("my.002"));
    EXPECT_FALSE(test_support::Exists(second));
    EXPECT_EQ(FileBytes(dir_ / "my.002"), volume2);
    EXPECT_EQ(Zkarc({"t", Native(first)}).exitCode, kZkarcOk);

    // A file that is no volume at a later volume's name.
    ASSERT_TRUE(WriteText(dir_ / "other.002", "not a volume"));
    // A file at other.002 that is no volume is refused the same way and keeps its text.
    ProcessResult taken = Zkarc({"c", Native(dir_ / "other.q"), "src", "-s", "4k"});
    EXPECT_EQ(taken.exitCode, kZkarcFatal);
    EXPECT_THAT(taken.errors, HasSubstr("other.002"));
    EXPECT_EQ(ReadText(dir_ / "other.002"), "not a volume");
}

TEST_F(ZkarcTest, ReplacingASetRemovesItsStaleLaterVolumes) {
    const std::string archive = dir_ / "set.q";
    // The volumes of the set: set.q, then set.002 and on as long as they exist.
    auto volumes = [&] {
        // count starts at 1 for set.q; the loop returns the number of the last volume in an
        // unbroken run, so set.q, set.002 and set.003 with no set.004 give 3.
        int count = 1;
        for (char name[16];; ++count) {
            // count + 1 is the number of the next volume's name, since set.q is the first and
            // names begin at set.002.
            std::snprintf(name, sizeof name, "set.%03d", count + 1);
            if (!test_support::Exists(dir_ / name)) return count;
        }
    };
    // 3000-byte volumes give at least four files; 9000-byte volumes give fewer, and the count
    // stopping there shows the old later volumes were removed.
    ASSERT_EQ(Zkarc({"c", Native(archive), "src", "-s", "3000", "-1"}).exitCode, kZkarcOk);
    const int many = volumes();
    ASSERT_GE(many, 4);
    ProcessResult fewer = Zkarc({"c", Native(archive), "src", "-s", "9000", "-1"});
    ASSERT_EQ(fewer.exitCode, kZkarcOk) << fewer.errors;
    const int few = volumes();
    EXPECT_GE(few, 2);
    EXPECT_LT(few, many);  // and nothing beyond the new last volume is left
    EXPECT_EQ(Zkarc({"t", Native(archive)}).exitCode, kZkarcOk);

    // A single small file fits in one volume, so every later volume of the old set must be gone.
    ASSERT_EQ(Zkarc({"c", Native(archive), Native(src_ + "\\a.txt")}).exitCode, kZkarcOk);
    EXPECT_EQ(volumes(), 1);
    EXPECT_EQ(Zkarc({"t", Native(archive)}).exitCode, kZkarcOk);
}

TEST_F(ZkarcTest, CreateHelpSaysWhatTheFormatCannotKeep) {
    const std::string help = Zkarc({"c", "--help"}).output;
    // Create's help must name each of these texts, among them the limits of the format and the
    // exit statuses.
    for (const char* text : {"permission bits", "symbolic links", "empty directories", "1980",
                             "2107", "2 seconds", "standard output", "k, M, G", "Exit status",
                             "--dereference", "--force", "--verbose", "--no-verify"}) {
        EXPECT_THAT(help, HasSubstr(text));
    }
}

#ifndef _WIN32
TEST_F(ZkarcTest, WhatCannotBeStoredIsSkippedWithAWarning) {
    // Four things that create cannot store are put in the source: a name with a colon, the name
    // given by these bytes, a symbolic link and a FIFO made with mkfifo.
    ASSERT_TRUE(WriteText(src_ + "\\a:colon.txt", "colon"));
    ASSERT_TRUE(WriteText(src_ + "\\\xE6\x97\xA5.txt", "not in 437"));
    fs::create_symlink("a.txt", Native(src_ + "\\link.txt"));
    ASSERT_EQ(mkfifo(Native(src_ + "\\pipe").c_str(), 0600), 0);
    const std::string archive = dir_ / "skips.q";
    ProcessResult created = Zkarc({"c", Native(archive), "src"});
    // Skips are warnings, not failures: each is named with its path and ": " before the reason,
    // and the four regular files are still stored and extract as usual.
    EXPECT_EQ(created.exitCode, kZkarcWarnings) << created.errors;
    for (const char* name : {"a:colon.txt", "\xE6\x97\xA5.txt", "link.txt", "pipe"}) {
        EXPECT_THAT(created.errors, HasSubstr("src/" + std::string(name) + ": ")) << name;
    }
    EXPECT_THAT(created.output, HasSubstr("4 entries"));
    EXPECT_THAT(created.output, HasSubstr("4 skipped"));
    const std::string out = dir_ / "out";
    ASSERT_EQ(Zkarc({"x", Native(archive), "-d", Native(out)}).exitCode, kZkarcOk);
    ExpectExtractedTree(out);

    // With -h the link is followed and stored as a file, so there are 5 entries and 3 skipped.
    ProcessResult followed = Zkarc({"c", Native(archive), "src", "-h"});
    EXPECT_EQ(followed.exitCode, kZkarcWarnings);
    EXPECT_THAT(followed.output, HasSubstr("5 entries"));
    EXPECT_THAT(followed.output, HasSubstr("3 skipped"));
}

TEST_F(ZkarcTest, DashWritesTheArchiveToStandardOutput) {
    test_support::ProcessOptions options;
    options.program = "/bin/sh";
    // With sh -c, the word after the script becomes $0, so the quoted "$0" runs the built program,
    // and standard output is redirected into piped.q in the working directory.
    options.arguments = {"-c", "\"$0\" c - src > piped.q", BuiltProgram("zkarc")};
    options.workDir = dir_.path();
    options.separateErrors = true;
    ProcessResult piped = test_support::RunProcess(options);
    ASSERT_EQ(piped.exitCode, kZkarcOk) << piped.errors;
    // The summary must go to standard error, as standard output carries the archive.
    EXPECT_THAT(piped.errors, HasSubstr("4 entries"));  // the summary goes to standard error
    const std::string out = dir_ / "out";
    ASSERT_EQ(Zkarc({"x", Native(dir_ / "piped.q"), "-d", Native(out)}).exitCode, kZkarcOk);
    ExpectExtractedTree(out);

    // Volumes cannot be written to standard output, so -s with "-" is a usage error whose message
    // mentions one volume.
    ProcessResult split = Zkarc({"c", "-", "src", "-s", "1k"});
    EXPECT_EQ(split.exitCode, kZkarcUsage);
    EXPECT_THAT(split.errors, HasSubstr("one volume"));
}
#endif

// Paths longer than Win32's MAX_PATH (260) and within the 511 bytes of the archive layer's
// paths: a tree read from below a path of about 300 characters (given in full), the archive
// written to and read from a directory whose full path is longer than 260 (given relative to
// the current directory, in fewer than the 256 bytes an archive's path may have), extracted
// below an absolute and a relative destination whose full paths are longer than 260, and
// compared with what was stored.
TEST_F(ZkarcTest, CreatesFromAndExtractsToPathsLongerThanMaxPath) {
    // above is two components of 120 characters below dir_; source adds \src, giving a path over
    // 260.
    const std::string above = dir_ / (std::string(120, 's') + "\\" + std::string(120, 't'));
    const std::string source = above + "\\src";
    const std::string deep = std::string(70, 'c');
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"top.txt", Bytes("on top\n")},
        {deep + "\\deep.bin", test_support::PatternBytes(20000, 5)}};
    std::string made = dir_.path();
    // Each level is made in turn, and a failure reports the length reached.
    for (const std::string& part :
         {std::string(120, 's'), std::string(120, 't'), std::string("src"), deep}) {
        made += "\\" + part;
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(made)) << made.size();
    }
    for (const auto& [name, data] : files) {
        ASSERT_TRUE(test_support::WriteBytes(source + "\\" + name, data));
    }
    ASSERT_GT(source.size(), 260u);

    // The archive's name is longer than the temporary file's beside it, which is read back.
    const std::string shelf = "M\\" + std::string(116, 'm') + "\\" + std::string(116, 'n');
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / "M"));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / ("M\\" + std::string(116, 'm'))));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / shelf));
    const std::string archive = shelf + "\\tree-of-long-path.q";
    ASSERT_EQ(archive.size(), 255u);
    ASSERT_GT((dir_ / archive).size(), 260u);
    // Read from below the long directory (-C), so that the stored names start at src.
    const std::string parent = source.substr(0, source.rfind("\\src"));
    ProcessResult created = Zkarc({"c", Native(archive), "-C", Native(parent), "src"});
    ASSERT_EQ(created.exitCode, kZkarcOk) << created.errors;
    EXPECT_THAT(created.output, HasSubstr("2 entries"));
    ProcessResult listed = Zkarc({"l", "--stored-names", Native(archive)});
    EXPECT_EQ(listed.exitCode, kZkarcOk) << listed.errors;
    EXPECT_THAT(listed.output, HasSubstr("src\\" + deep + "\\deep.bin"));

    const std::string absolute =
        dir_ / (std::string(120, 'x') + "\\" + std::string(120, 'y') + "\\" + std::string(80, 'z'));
    // The relative destination has 2 + 120 + 1 + 100 = 223 characters; its full path below dir_ is
    // longer than 260.
    const std::string relative = "R\\" + std::string(120, 'r') + "\\" + std::string(100, 'q');
    for (const std::string& destination : {absolute, relative}) {
        ProcessResult extracted = Zkarc({"x", Native(archive), "-d", Native(destination)});
        ASSERT_EQ(extracted.exitCode, kZkarcOk) << extracted.errors;
        // The relative destination is checked below dir_, so the program's working directory is
        // taken to be dir_.
        const std::string out = destination == absolute ? absolute : dir_ / relative;
        // Every file extracted below either destination has a full path over 300 characters.
        ASSERT_GT((out + "\\src\\" + deep + "\\deep.bin").size(), 300u);
        EXPECT_THAT(
            test_support::ListTreeOnDisk(out),
            ElementsAre("src", "src\\" + deep, "src\\" + deep + "\\deep.bin", "src\\top.txt"));
        for (const auto& [name, data] : files) {
            std::vector<uint8_t> got;
            ASSERT_TRUE(test_support::ReadBytes(out + "\\src\\" + name, got)) << name;
            EXPECT_TRUE(got == data) << name;
        }
    }
}

// What cannot be reached is refused with the reason: the system's for a component longer than
// any file system takes, and the archive layer's for an archive path the reader cannot take
// (more than 255 bytes), before anything is written.
TEST_F(ZkarcTest, WhatALongPathCannotReachIsRefusedWithTheReason) {
    // An entry's last component of 300 characters is longer than file systems take, so its file
    // cannot be created.
    const std::string name = "SUB\\" + std::string(300, 'N');
    ASSERT_TRUE(test_support::WriteBytes(
        dir_ / "wide.q", archive_test::MakeArchive({Entry(name, Bytes("too long a name"))})));
    ProcessResult refused = Zkarc({"x", Native(dir_ / "wide.q"), "-d", Native(dir_ / "out")});
    EXPECT_EQ(refused.exitCode, kZkarcFatal);
    // The message names the entry and gives status 10 with the system's reason; on POSIX that
    // reason is the text for ENAMETOOLONG.
    EXPECT_THAT(refused.errors, HasSubstr("zkarc: " + Native(name) + ": "));
    EXPECT_THAT(refused.errors, HasSubstr(" (status 10)"));
    EXPECT_THAT(refused.errors, Not(HasSubstr("cannot create output file")));  // a reason
#ifndef _WIN32
    EXPECT_THAT(refused.errors, HasSubstr(platform::SystemErrorText(ENAMETOOLONG)));
#endif

    // far has 130 + 1 + 130 = 261 characters, and with "\a.q" the archive's path has 265, above
    // the 255 allowed.
    const std::string far = std::string(130, 'f') + "\\" + std::string(130, 'g');
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / std::string(130, 'f')));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir_ / far));
    const std::string tooFar = far + "\\a.q";
    ProcessResult notWritten = Zkarc({"c", Native(tooFar), "src"});
    EXPECT_EQ(notWritten.exitCode, kZkarcFatal);
    EXPECT_THAT(notWritten.errors, HasSubstr("cannot create " + Native(tooFar) +
                                             ": its path is longer than the 255 "
                                             "bytes that an archive's path may have"));
    // The refusal comes before anything is written, so the directory stays empty.
    EXPECT_EQ(test_support::ListTreeOnDisk(dir_ / far), std::vector<std::string>{});
    // A valid archive copied to that path is still refused by list, for the same length limit.
    ASSERT_TRUE(test_support::WriteBytes(dir_ / tooFar, FileBytes(CreateArchive())));
    ProcessResult notRead = Zkarc({"l", Native(tooFar)});
    EXPECT_EQ(notRead.exitCode, kZkarcFatal);
    EXPECT_THAT(notRead.errors, HasSubstr("cannot open " + Native(tooFar) +
                                          ": its path is longer than the 255 bytes"));
}

// A missing source makes create fatal, naming the missing path, and no new.q is written.
TEST_F(ZkarcTest, CreateFailuresExitFatal) {
    ProcessResult nothing = Zkarc({"c", Native(dir_ / "new.q"), Native(dir_ / "nowhere")});
    EXPECT_EQ(nothing.exitCode, kZkarcFatal);
    EXPECT_THAT(nothing.errors, HasSubstr("nowhere"));
    EXPECT_FALSE(test_support::Exists(dir_ / "new.q"));
}

}  // namespace
