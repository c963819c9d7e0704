// Which stored names the names and patterns of the command line select, and which names create's
// exclusions leave out.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zkarc/create/exclusion.h"
#include "tools/zkarc/create/selection.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(WildcardMatch, Table) {
    const MatchCase cases[] = {
        {"a.txt", "a.txt", true},
        {"a.txt", "A.TXT", false},  // as stored
        {"*", "", true},
        {"*.txt", "dir\\a.txt", true},  // '*' crosses directories
        {"*.txt", "a.txt.gz", false},
        {"?.txt", "ab.txt", false},
        {"?.txt", "b.txt", true},
        {"[a-c]*", "b1", true},
        {"[a-c]*", "d1", false},
        {"[!a-c]*", "d1", true},
        {"[!a-c]*", "a1", false},
        {"x[", "x[", true},  // no closing ']': a plain '['
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // '?' is one character of the UTF-8 names, however many bytes it takes.
        {"COM?", "COM\u00B2", true},
        {"COM??", "COM\u00B2", false},
        {"?ber.txt", "\u00FCber.txt", true},
        {"*?r.txt", "\u00FCber.txt", true},
        {"*\u00B2", "COM\u00B2", true},
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(Selection, SelectsNamesDirectoriesAndPatternsWithEitherSeparator) {
    Selection selection({"docs/", "src\\main.c", "*.h", "missing"});
    EXPECT_TRUE(selection.Select("docs\\a\\README"));
    EXPECT_FALSE(selection.Select("docsx\\README"));  // whole directories only
    EXPECT_TRUE(selection.Select("src\\main.c"));
    EXPECT_FALSE(selection.Select("src\\main.cc"));
    EXPECT_TRUE(selection.Select("include\\sys\\types.h"));
    EXPECT_THAT(selection.Unmatched(), ::testing::ElementsAre("missing"));

    Selection all({});
    EXPECT_TRUE(all.all());
    EXPECT_TRUE(all.Select("anything"));
    EXPECT_TRUE(all.Unmatched().empty());
}

// Exclusions use the same wildcards, but need not start at the top: any end part of the name
// that starts after a separator, whole or up to a separator, counts.
TEST(Exclusion, Table) {
    const MatchCase cases[] = {
        {"*.o", "main.o", true},
        {"*.o", "src\\lib\\main.o", true},
        {"*.o", "src\\main.c", false},
        {".git", "proj\\.git\\config", true},  // a directory at any depth, with all below it
        {".git", "proj\\.gitignore", false},
        {"docs/draft*", "proj\\docs\\draft1.txt", true},
        {"docs/draft*", "proj\\drafts\\docs.txt", false},
        {"proj", "proj\\a.txt", true},
        {"roj", "proj\\a.txt", false},  // whole components only
        {"a?c", "x\\abc\\y", true},
        {"[!d]*.txt", "dir\\x.txt", true},  // "x.txt", after the separator
        {"[!dx]*.txt", "dir\\x.txt", false},
        {"./build", "build\\x.o", true},  // "./": from the top only
        {"./build", "src\\build\\x.o", false},
        {"././build/", "build", true},
        {".\\src/build", "src\\build\\x.o", true},
        {"./*.o", "main.o", true},
        {"./*.o", "src\\main.o", true},  // "*" also across directories, as everywhere
    };
    for (const MatchCase& c : cases) {
        EXPECT_EQ(Exclusion({c.pattern}).Excludes(c.name), c.matches) << c.pattern << " " << c.name;
    }
    EXPECT_TRUE(Exclusion({}).empty());
    EXPECT_FALSE(Exclusion({}).Excludes("a.txt"));
    EXPECT_TRUE(Exclusion({"none", "*.o"}).Excludes("x.o"));
}

}  // namespace
