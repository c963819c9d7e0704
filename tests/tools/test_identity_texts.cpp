// The texts zkarc sfx accepts for an update program's message table, and its check that an
// archive decodes before it is carried.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_test_support.h"
#include "tools/zkarc/identity_texts.h"
#include "tools/zkarc/sfx_command.h"
#include "writer/writer.h"

namespace {

using ::testing::HasSubstr;

constexpr const char* kUpdateFor = "This file contains an update to %s.\n";

TEST(CheckText, AcceptsWhatTheProgramCanHoldAndPrint) {
    struct Case {
        std::string text;
        TextKind kind;
        std::string original;
    };
    const Case cases[] = {
        {"Acme Widget 2", TextKind::Plain, "Tamberly 95"},
        {std::string(kMaxMessageLength, 'x'), TextKind::Plain, "Tamberly 95"},
        {"Caf\xC3\xA9 \xE2\x82\xAC 100%", TextKind::Plain, "Tamberly 95"},  // é, €: Windows-1252
        {"ACME.EXE", TextKind::FileName, "TAMBERLY.EXE"},
        {"Here is %s, 100%% new.\n", TextKind::Format, kUpdateFor},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(CheckText(c.text, c.kind, c.original, &error)) << c.text << ": " << error;
    }
}

TEST(CheckText, RefusesWithTheReason) {
    struct Case {
        std::string text;
        TextKind kind;
        const char* reason;
    };
    const Case cases[] = {
        {"", TextKind::Plain, "empty"},
        {std::string(kMaxMessageLength + 1, 'x'), TextKind::Plain, "longer than"},
        {"Acme \xE2\x98\x83", TextKind::Plain, "code page"},  // a snowman
        {"Acme \xC4\x80", TextKind::Plain, "code page"},      // U+0100
        {"Acme \xC3", TextKind::Plain, "UTF-8"},
        {"Acme\nWidget", TextKind::Plain, "control"},
        {"BIN\\ACME.EXE", TextKind::FileName, "bare file name"},
        {"C:ACME.EXE", TextKind::FileName, "bare file name"},
        {"An update.\n", TextKind::Format, "%s"},
        {"%s and %s\n", TextKind::Format, "%s"},
        {"%d\n", TextKind::Format, "%s"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(
            CheckText(c.text, c.kind, c.kind == TextKind::Format ? kUpdateFor : "x", &error))
            << c.text;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.text;
    }
}

TEST(CheckText, ConvertsToUtf16AndBack) {
    const std::string text = "Caf\xC3\xA9 \xE2\x82\xAC";
    EXPECT_EQ(ToUtf16(text), u"Caf\u00E9 \u20AC");
    EXPECT_EQ(ToUtf8(ToUtf16(text)), text);
}

TEST(VerifyArchive, PassesAnArchiveThatDecodesAndRefusesADamagedOne) {
    std::vector<ArchiveWriterEntry> entries = {
        archive_test::Entry("A.TXT", archive_test::Bytes(std::string(5000, 'a') + "tail"))};
    std::vector<uint8_t> archive;
    std::string error;
    ASSERT_TRUE(BuildArchive(entries, ArchiveOptions{}, &archive, &error)) << error;
    EXPECT_TRUE(VerifyArchive(archive, &error)) << error;
    std::vector<uint8_t> damaged = archive;
    damaged[damaged.size() - 3] ^= 0x5A;
    EXPECT_FALSE(VerifyArchive(damaged, &error));
    EXPECT_THAT(error, HasSubstr("does not decode"));
    std::vector<uint8_t> cut(archive.begin(), archive.begin() + archive.size() / 2);
    EXPECT_FALSE(VerifyArchive(cut, &error));
}

}  // namespace
