// zkarc create's choice of files and stored names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "archive_test_support.h"
#include "platform/file_identity.h"
#include "platform/system_error.h"
#include "support/test_support.h"
#include "tools/zkarc/create/collect.h"
#include "tools/zkarc/create/stored_dates.h"

using ::testing::AllOf;
using ::testing::Contains;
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

    // The stored names collected; what was skipped goes to skipped_ as "path: reason".
    // A file named as output is left out, and noted in outputs_ as "path: what".
    std::vector<std::string> Names(const std::vector<std::string>& inputs,
                                   const fs::path& output = {}, bool followLinks = false) {
        CollectOptions options;
        platform::FileIdentity identity;
        if (!output.empty() && platform::IdentityOf(output, &identity)) {
            options.outputs.push_back({identity, "the archive being written"});
        }
        options.followLinks = followLinks;
        options.skipped = [this](const std::string& path, const std::string& reason) {
            skipped_.push_back(path + ": " + reason);
        };
        options.isOutput = [this](const std::string& path, const std::string& what) {
            outputs_.push_back(path + ": " + what);
        };
        std::vector<std::string> names;
        for (const InputFile& file : CollectInputs(inputs, options)) {
            names.push_back(file.storedName);
        }
        return names;
    }

    std::vector<std::string> skipped_;
    std::vector<std::string> outputs_;

    test_support::TempDir dir_;
    fs::path saved_;
};

TEST_F(CollectTest, RelativePathsAreStoredAsGiven) {
    EXPECT_THAT(Names({"docs"}), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
    EXPECT_THAT(Names({"docs/"}), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
    EXPECT_THAT(Names({"./docs/sub/b.txt", "top.txt"}), ElementsAre("docs\\sub\\b.txt", "top.txt"));
    EXPECT_THAT(Names({"docs/sub"}), ElementsAre("docs\\sub\\b.txt"));
}

// An absolute path loses its root only (as tar stores it, said once); a path that leaves the
// current directory is stored from its last component on.
TEST_F(CollectTest, AbsolutePathsLoseTheirRootOthersKeepTheirLastComponent) {
    const fs::path absolute = fs::path(test_support::Native(dir_ / "docs"));
    std::string stored = absolute.relative_path().generic_string();
    std::replace(stored.begin(), stored.end(), '/', '\\');
    int noted = 0;
    CollectOptions options;
    options.rootRemoved = [&noted] { ++noted; };
    std::vector<std::string> names;
    for (const InputFile& file :
         CollectInputs({absolute.string(), absolute.string() + "/sub"}, options)) {
        names.push_back(file.storedName);
    }
    EXPECT_THAT(names, ElementsAre(stored + "\\a.txt", stored + "\\sub\\b.txt"));
    EXPECT_EQ(noted, 1);
    fs::current_path("docs/sub");
    EXPECT_THAT(Names({"../../top.txt"}), ElementsAre("top.txt"));
    EXPECT_THAT(Names({"."}), ElementsAre("b.txt"));
}

// By the file, whatever name reaches it; and said.
// With a directory given (tar's -C), relative inputs are read from below it and named as from
// inside it; absolute ones stay as they are.
TEST_F(CollectTest, ADirectoryGivenIsWhereRelativeInputsAreRead) {
    CollectOptions options;
    options.directory = "docs";
    std::vector<std::string> names;
    for (const InputFile& file : CollectInputs({".", "sub/"}, options)) {
        names.push_back(file.storedName);
    }
    EXPECT_THAT(names, ElementsAre("a.txt", "sub\\b.txt"));
}

TEST_F(CollectTest, LeavesOutTheArchiveItself) {
    ASSERT_TRUE(archive_test::WriteText(dir_ / "docs\\out.q", "old archive"));
    EXPECT_THAT(Names({"docs"}, "docs/out.q"), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
    EXPECT_THAT(outputs_, ElementsAre("docs/out.q: the archive being written"));
    outputs_.clear();
    EXPECT_THAT(Names({"./docs/../docs/out.q", "top.txt"}, "docs/out.q"), ElementsAre("top.txt"));
    EXPECT_EQ(outputs_.size(), 1u);
}

// Directories in which nothing is found are reported; exclusions leave out names and whole
// directories without a word.
TEST_F(CollectTest, EmptyDirectoriesAreReportedAndExclusionsLeaveOut) {
    EXPECT_THAT(Names({"docs"}), ElementsAre("docs\\a.txt", "docs\\sub\\b.txt"));
    EXPECT_THAT(skipped_, ElementsAre("docs/empty: an empty directory (the format keeps no "
                                      "directories)"));
    skipped_.clear();
    fs::create_directories("bare");
    EXPECT_THAT(Names({"bare", "top.txt"}), ElementsAre("top.txt"));
    EXPECT_THAT(skipped_,
                ElementsAre("bare: an empty directory (the format keeps no directories)"));

    skipped_.clear();
    CollectOptions options;
    std::vector<std::string> asked;
    options.excluded = [&asked](const std::string& name) {
        asked.push_back(name);
        return name == "docs\\sub" || name == "top.txt";
    };
    options.skipped = [this](const std::string& path, const std::string&) {
        skipped_.push_back(path);
    };
    std::vector<std::string> names;
    for (const InputFile& file : CollectInputs({"docs", "top.txt"}, options)) {
        names.push_back(file.storedName);
    }
    EXPECT_THAT(names, ElementsAre("docs\\a.txt"));
    EXPECT_THAT(skipped_, ElementsAre("docs/empty"));
    // The excluded directory is not walked.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "docs\\sub\\b.txt"), 0);
}

// Each thing that cannot be stored is skipped with its reason, and the rest is collected.
TEST_F(CollectTest, SkipsWhatCannotBeStoredAndGoesOn) {
    struct Case {
        std::vector<std::string> inputs;
        std::vector<std::string> stored;
        std::string skippedPath;
        std::string reason;
    };
    // The system's own words for a name that is not there.
#ifdef _WIN32
    const std::string notFound = platform::SystemErrorText(2);  // ERROR_FILE_NOT_FOUND
#else
    const std::string notFound = platform::SystemErrorText(ENOENT);
#endif
    std::vector<Case> cases = {
        {{"missing", "top.txt"}, {"top.txt"}, "missing", notFound},
        {{"docs", "docs/a.txt"},
         {"docs\\a.txt", "docs\\sub\\b.txt"},
         "docs/a.txt",
         "already stored"},
    };
#ifndef _WIN32
    ASSERT_TRUE(archive_test::WriteText(dir_ / "\xE6\x97\xA5.txt", "no 437 form"));
    cases.push_back({{"\xE6\x97\xA5.txt", "top.txt"}, {"top.txt"}, "\xE6\x97\xA5.txt", "437"});
    ASSERT_TRUE(archive_test::WriteText(dir_ / "a:b.txt", "colon"));
    cases.push_back({{"a:b.txt", "top.txt"}, {"top.txt"}, "a:b.txt", "extraction would refuse"});
    fs::create_symlink("top.txt", "link.txt");
    cases.push_back({{"link.txt", "top.txt"}, {"top.txt"}, "link.txt", "symbolic link"});
    fs::create_directory("links");
    fs::create_symlink("../nowhere", "links/dangling");
    fs::create_symlink("../top.txt", "links/good");
    cases.push_back({{"links", "top.txt"}, {"top.txt"}, "links/dangling", "symbolic link"});
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    cases.push_back({{"pipe", "top.txt"}, {"top.txt"}, "pipe", "special file"});
    if (geteuid() != 0) {  // the superuser reads every file
        ASSERT_TRUE(archive_test::WriteText(dir_ / "secret.txt", "unreadable"));
        fs::permissions("secret.txt", fs::perms::none);
        cases.push_back({{"secret.txt", "top.txt"}, {"top.txt"}, "secret.txt", "ermission"});
        // A directory that cannot be read is named with its reason; the rest of the walk goes on.
        fs::create_directories("closed/shut");
        ASSERT_TRUE(archive_test::WriteText(dir_ / "closed\\open.txt", "open"));
        ASSERT_TRUE(archive_test::WriteText(dir_ / "closed\\shut\\hidden.txt", "hidden"));
        fs::permissions("closed/shut", fs::perms::none);
        cases.push_back({{"closed"},
                         {"closed\\open.txt"},
                         "closed/shut",
                         "cannot read the directory: " + platform::SystemErrorText(EACCES)});
    }
#endif
    for (const Case& c : cases) {
        skipped_.clear();
        EXPECT_EQ(Names(c.inputs), c.stored) << c.skippedPath;
        EXPECT_THAT(skipped_, Contains(AllOf(HasSubstr(c.skippedPath + ": "), HasSubstr(c.reason))))
            << c.skippedPath;
    }
}

#ifndef _WIN32
TEST_F(CollectTest, DereferenceStoresWhatLinksPointTo) {
    fs::create_symlink("top.txt", "link.txt");
    fs::create_directory("links");
    fs::create_symlink("../top.txt", "links/good");
    fs::create_symlink("../nowhere", "links/dangling");
    EXPECT_THAT(Names({"link.txt", "links"}, {}, true), ElementsAre("link.txt", "links\\good"));
    ASSERT_EQ(skipped_.size(), 1u);
    EXPECT_THAT(skipped_[0], HasSubstr("links/dangling: a symbolic link to nothing"));
}
#endif

TEST_F(CollectTest, CollectsSizeAndDate) {
    std::vector<int> when = archive_test::LocalWriteTime(dir_ / "top.txt");
    ASSERT_EQ(when.size(), 6u);
    const std::vector<InputFile> files = CollectInputs({"top.txt"}, {});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].storedName, "top.txt");
    EXPECT_EQ(files[0].size, 3u);
    EXPECT_EQ(files[0].dosDate, DosDate(when[0], when[1], when[2]));
    EXPECT_EQ(files[0].dosTime, DosTime(when[3], when[4], when[5]));
}

// Dates the format cannot hold are clamped to its range, and said.
TEST_F(CollectTest, DatesOutsideTheRangeAreClamped) {
    // Noon UTC on 15 June: 15 June in every time zone but the farthest, June in all.
    const auto at = [](int year) {
        using namespace std::chrono;
        return file_clock::from_sys(
            system_clock::time_point(sys_days{std::chrono::year{year} / June / 15} + hours{12}));
    };
    struct Case {
        int year;
        bool clamped;
        uint16_t date;  // exact when clamped
        uint16_t time;
    };
    for (const Case& c :
         {Case{1975, true, DosDate(1980, 1, 1), DosTime(0, 0, 0)}, Case{2000, false, 0, 0},
          Case{2110, true, DosDate(2107, 12, 31), DosTime(23, 59, 58)}}) {
        uint16_t date = 0;
        uint16_t time = 0;
        bool clamped = !c.clamped;
        DosDateTime(at(c.year), &date, &time, &clamped);
        EXPECT_EQ(clamped, c.clamped) << c.year;
        if (c.clamped) {
            EXPECT_EQ(date, c.date) << c.year;
            EXPECT_EQ(time, c.time) << c.year;
        } else {
            EXPECT_EQ(1980 + (date >> 9), c.year);
            EXPECT_EQ((date >> 5) & 0x0F, 6);
        }
    }
}

// Sets (or, for nullptr, removes) an environment variable of this process.
void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value != nullptr ? value : "");
    _tzset();
#else
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
    tzset();
#endif
}

TEST(DateRuleFromEnvironment, TakesSecondsAndRefusesAnythingElse) {
    struct Case {
        const char* value;  // nullptr: not set
        bool accepted;
        bool reproducible;
    };
    const Case cases[] = {{nullptr, true, false},
                          {"", true, false},
                          {"1709288430", true, true},
                          {"0", true, true},
                          {"-5", false, false},
                          {"17e8", false, false},
                          {" 1", false, false},
                          {"1709288430.5", false, false},
                          {"99999999999999999999", false, false}};
    for (const Case& c : cases) {
        SetVariable("SOURCE_DATE_EPOCH", c.value);
        DateRule rule;
        std::string error;
        EXPECT_EQ(DateRuleFromEnvironment(&rule, &error), c.accepted) << c.value;
        EXPECT_EQ(rule.reproducible, c.reproducible) << c.value;
        if (!c.accepted) {
            EXPECT_THAT(error, HasSubstr("SOURCE_DATE_EPOCH")) << c.value;
        }
    }
    SetVariable("SOURCE_DATE_EPOCH", nullptr);
}

// With SOURCE_DATE_EPOCH, no date is later than it, and every date is converted as UTC: the
// same in every time zone.
TEST(DosDateTime, AReproducibleRuleClampsToTheEpochAndConvertsAsUtc) {
    using namespace std::chrono;
    const auto at = [](sys_days day, int hour, int minute, int second) {
        return file_clock::from_sys(
            system_clock::time_point(day + hours{hour} + minutes{minute} + seconds{second}));
    };
    const auto epoch = at(sys_days{year{2024} / March / 1}, 10, 20, 30);
    const DateRule rule{
        true, duration_cast<seconds>(file_clock::to_sys(epoch).time_since_epoch()).count()};
    struct Case {
        file_clock::time_point when;
        uint16_t date;
        uint16_t time;
    };
    const Case cases[] = {
        {at(sys_days{year{2031} / January / 2}, 3, 4, 6), DosDate(2024, 3, 1), DosTime(10, 20, 30)},
        {epoch, DosDate(2024, 3, 1), DosTime(10, 20, 30)},
        {at(sys_days{year{2000} / June / 15}, 23, 59, 58), DosDate(2000, 6, 15),
         DosTime(23, 59, 58)},
    };
    for (const char* zone : {"UTC0", "XST-9", "YST+11"}) {
        SetVariable("TZ", zone);
        for (const Case& c : cases) {
            uint16_t date = 0, time = 0;
            bool clamped = true;
            DosDateTime(c.when, &date, &time, &clamped, rule);
            EXPECT_FALSE(clamped);
            EXPECT_EQ(date, c.date) << zone;
            EXPECT_EQ(time, c.time) << zone;
        }
    }
    SetVariable("TZ", nullptr);
}

}  // namespace
