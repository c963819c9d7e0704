// Which stored names the names and patterns of the command line select.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zkarc/selection.h"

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

}  // namespace
