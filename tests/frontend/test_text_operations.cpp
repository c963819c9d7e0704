// The front end's three small backslash operations, byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "frontend/texts.h"

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

class NameAfterLastBackslashTest : public testing::TestWithParam<TextCase> {};

TEST_P(NameAfterLastBackslashTest, PointsIntoTheSameText) {
    const char* input = GetParam().input;
    const char* name = NameAfterLastBackslash(input);
    EXPECT_STREQ(name, GetParam().expected);
    EXPECT_EQ(name, input + std::string(input).size() - std::string(name).size());
}

INSTANTIATE_TEST_SUITE_P(Cases, NameAfterLastBackslashTest,
                         testing::Values(TextCase{"C:\\UPDATES\\PATCH.EXE", "PATCH.EXE"},
                                         TextCase{"PATCH", "PATCH"}, TextCase{"..\\PATCH", "PATCH"},
                                         // The first character is never examined.
                                         TextCase{"\\PATCH", "\\PATCH"}, TextCase{"\\", "\\"},
                                         // Forward slashes are no separators.
                                         TextCase{"./bin/tamupd", "./bin/tamupd"},
                                         TextCase{"C:\\DIR\\", ""}, TextCase{"", ""}));

class CutAfterLastBackslashTest : public testing::TestWithParam<TextCase> {};

TEST_P(CutAfterLastBackslashTest, KeepsTheBackslash) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", GetParam().input);
    CutAfterLastBackslash(text);
    EXPECT_STREQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CutAfterLastBackslashTest,
    testing::Values(TextCase{"C:\\APPS\\PRODUCT\\UPDATE.EXE", "C:\\APPS\\PRODUCT\\"},
                    TextCase{"\\home\\user\\tamupd", "\\home\\user\\"},
                    TextCase{"C:\\DIR\\", "C:\\DIR\\"}, TextCase{"UPDATE.EXE", "UPDATE.EXE"},
                    // Only the second character onwards is looked at.
                    TextCase{"\\UPDATE.EXE", "\\UPDATE.EXE"}, TextCase{"A\\B", "A\\"},
                    TextCase{"", ""}));

class StripTrailingBackslashTest : public testing::TestWithParam<TextCase> {};

TEST_P(StripTrailingBackslashTest, RemovesAtMostOne) {
    char text[64];
    std::snprintf(text, sizeof text, "%s", GetParam().input);
    StripTrailingBackslash(text);
    EXPECT_STREQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StripTrailingBackslashTest,
                         testing::Values(TextCase{"C:\\TEMP\\", "C:\\TEMP"},
                                         TextCase{"C:\\TEMP", "C:\\TEMP"},
                                         TextCase{"C:\\TEMP\\\\", "C:\\TEMP\\"},
                                         TextCase{"\\tmp\\", "\\tmp"}, TextCase{"\\", ""}));

}  // namespace
