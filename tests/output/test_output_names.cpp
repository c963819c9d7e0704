// Output paths of extracted entries: how the destination and the stored name are joined, and
// which stored names are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "output/output_path.h"
#include "output/printable_name.h"
#include "output/safe_names.h"

namespace {

struct JoinCase {
    const char* destination;
    const char* name;
    int32_t useStoredPath;
    const char* expected;
};

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, JoinsDestinationAndStoredName) {
    const JoinCase& c = GetParam();
    char out[kOutputPathCapacity];
    const char* part = AppendedNamePart(c.destination, c.name, c.useStoredPath);
    const int32_t offset = JoinOutputPath(c.destination, part, out, sizeof out);
    ASSERT_GE(offset, 0);
    EXPECT_STREQ(out, c.expected);
    EXPECT_STREQ(out + offset, part);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JoinTest,
    ::testing::Values(JoinCase{"C:\\OUT", "\\SUB\\F.TXT", 1, "C:\\OUT\\SUB\\F.TXT"},
                      JoinCase{"C:\\OUT\\", "\\SUB\\F.TXT", 1, "C:\\OUT\\SUB\\F.TXT"},
                      JoinCase{"C:\\OUT", "\\SUB\\F.TXT", 0, "C:\\OUT\\F.TXT"},
                      JoinCase{"C:\\OUT\\", "SUB\\F.TXT", 1, "C:\\OUT\\SUB\\F.TXT"},
                      JoinCase{"", "F.TXT", 1, "\\F.TXT"},
                      JoinCase{"", "\\SUB\\F.TXT", 1, "\\\\SUB\\F.TXT"},
                      JoinCase{"D", "A B\\C", 0, "D\\A B\\C"}));  // the space ends the search

TEST(JoinOutputPath, RefusesWhatDoesNotFit) {
    char out[16];
    std::strcpy(out, "untouched");
    EXPECT_EQ(JoinOutputPath("DEST", "01234567890", out, sizeof out), -1);  // 16 + NUL
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(JoinOutputPath("DEST", "0123456789", out, sizeof out), 5);  // exactly 15 + NUL
    EXPECT_STREQ(out, "DEST\\0123456789");
}

struct NameCase {
    std::string name;
    bool safe;       // with the POSIX rules
    bool safeWin32;  // with the Windows rules
};

class SafeNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(SafeNameTest, RefusesNamesThatLeaveTheDestination) {
    const NameCase& c = GetParam();
    EXPECT_EQ(IsSafeStoredName(c.name.data(), c.name.size(), false), c.safe);
    EXPECT_EQ(IsSafeStoredName(c.name.data(), c.name.size(), true), c.safeWin32);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SafeNameTest,
    ::testing::Values(
        NameCase{"F.TXT", true, true}, NameCase{"SUB\\DEEP\\F.TXT", true, true},
        NameCase{"..F\\A..B\\...X", true, true},
        NameCase{"\x81"
                 "ber.txt",
                 true, true},
        NameCase{"", false, false}, NameCase{"..", false, false}, NameCase{".", false, false},
        NameCase{"..\\EVIL", false, false}, NameCase{"SUB\\..\\..\\EVIL", false, false},
        NameCase{"SUB\\..", false, false}, NameCase{"SUB\\.\\F", false, false},
        NameCase{"\\ROOT", false, false}, NameCase{"\\\\SERVER\\SHARE\\F", false, false},
        NameCase{"\\\\?\\C:\\F", false, false}, NameCase{"\\\\.\\PIPE\\X", false, false},
        NameCase{"A\\\\B", false, false}, NameCase{"DIR\\", false, false},
        NameCase{"C:F", false, false}, NameCase{"C:\\F", false, false},
        NameCase{"F.TXT:STREAM", false, false}, NameCase{"A/../../EVIL", false, false},
        NameCase{"/ETC/PASSWD", false, false}, NameCase{std::string("OK\0..", 5), false, false},
        NameCase{"CON", true, false}, NameCase{"con.txt", true, false},
        NameCase{"SUB\\Nul.tar.gz", true, false}, NameCase{"AUX .TXT", true, false},
        NameCase{"COM1", true, false}, NameCase{"lpt9.x", true, false},
        NameCase{"CONOUT$", true, false}, NameCase{"PRN", true, false},
        NameCase{"COM0", true, true}, NameCase{"CONSOLE", true, true},
        NameCase{"LPT10", true, true}, NameCase{"NULL.TXT", true, true},
        // Superscript digits: COM² in code page 437, and characters the conversion may turn
        // into a digit (infinity, best fit 8) or a superscript.
        NameCase{"COM\xFD", true, false}, NameCase{"lpt\xFD.txt", true, false},
        NameCase{"SUB\\COM\xEC .X", true, false}, NameCase{"LPT\xFC", true, false},
        NameCase{"COM\xFD\xFD", true, true}, NameCase{"CO\xFD", true, true},
        NameCase{"TRAIL.", true, false}, NameCase{"TRAIL ", true, false},
        NameCase{"DIR.\\F", true, false}, NameCase{"A?B", true, false},
        NameCase{"A*B", true, false}, NameCase{"A<B", true, false}, NameCase{"A|B", true, false},
        NameCase{"A\"B", true, false},
        NameCase{"A\x01"
                 "B",
                 false, false},
        // Control characters: refused by both builds, since they reach terminals through every
        // listing of the name.
        NameCase{"EVIL\nFAKE", false, false}, NameCase{"TAB\tNAME", false, false},
        NameCase{"\x1b]0;owned\a\x1b[2J", false, false}, NameCase{"SUB\\DEL\x7f", false, false},
        NameCase{"\x1f", false, false}, NameCase{"SP ACE~\x80", true, true}));

// Names as shown: control characters escaped as `ls -b` shows them, everything else as it is.
struct ShownCase {
    std::string name;
    const char* shown;
};

class ShownNameTest : public ::testing::TestWithParam<ShownCase> {};

TEST_P(ShownNameTest, EscapesControlCharacters) {
    EXPECT_EQ(EscapeControlCharacters(GetParam().name), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShownNameTest,
    ::testing::Values(ShownCase{"SUB\\F.TXT", "SUB\\F.TXT"}, ShownCase{"EVIL\nFAKE", "EVIL\\nFAKE"},
                      ShownCase{"\x1b]0;owned\a\x1b[2J", "\\033]0;owned\\a\\033[2J"},
                      ShownCase{"\b\t\v\f\r", "\\b\\t\\v\\f\\r"},
                      ShownCase{std::string("A\0B", 3), "A\\000B"},
                      ShownCase{"\x7f\x1f", "\\177\\037"},
                      ShownCase{"\xc3\xbc ber", "\xc3\xbc ber"}));

}  // namespace
