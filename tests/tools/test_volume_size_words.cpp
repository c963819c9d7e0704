// create's -v SIZE rule: judged by the words alone, never by the files on the disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zkarc/cli/volume_size_words.h"

namespace {

using Words = std::vector<std::string>;

// Each case pairs the words given with the words expected back: only a size right after -v, or
// joined to it as in -v100k, on a create command becomes --volume-size, while a path such as
// ./10M, a word that is no size such as 10X, a -v with nothing or a path after it, words after
// "--" and other commands come back unchanged.
TEST(WithVolumeSizes, ASizeAfterVIsTheVolumeSizeAndAnythingElseStays) {
    struct Case {
        Words given;
        Words expected;
    };
    const Case cases[] = {
        {{"c", "a.q", "-v", "10M", "docs"}, {"c", "a.q", "--volume-size=10M", "docs"}},
        {{"create", "a.q", "-v100k", "docs"}, {"create", "a.q", "--volume-size=100k", "docs"}},
        {{"c", "a.q", "-v", "2048", "docs"}, {"c", "a.q", "--volume-size=2048", "docs"}},
        {{"c", "a.q", "-v", "./10M", "docs"}, {"c", "a.q", "-v", "./10M", "docs"}},
        {{"c", "a.q", "-v", "docs"}, {"c", "a.q", "-v", "docs"}},
        {{"c", "a.q", "docs", "-v"}, {"c", "a.q", "docs", "-v"}},
        {{"c", "a.q", "-v", "10X"}, {"c", "a.q", "-v", "10X"}},
        {{"c", "a.q", "--", "-v", "10M"}, {"c", "a.q", "--", "-v", "10M"}},
        {{"x", "a.q", "-v", "10M"}, {"x", "a.q", "-v", "10M"}},
        {{"sfx", "out", "-v", "10M"}, {"sfx", "out", "-v", "10M"}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The given words, joined with spaces, go into the failure message so that a failing case
        // can be told from the others.
        for (const std::string& word : c.given) shown += word + " ";
        EXPECT_EQ(WithVolumeSizes(c.given), c.expected) << shown;
    }
}

}  // namespace
