// The texts zkarc sfx accepts for an update program's message table: what each kind of message
// may hold, the escapes of typed texts, and the line endings they get.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/message_ids.h"
#include "tools/zkarc/sfx/identity_texts.h"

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

// What the program prints as a format can hold only what the text it replaces held: a
// vendor's text must never bring a conversion that printf would read an argument for.
TEST(CheckText, AFormatKeepsExactlyTheConversionsOfTheTextItReplaces) {
    struct Case {
        std::string text;
        const char* original;
        bool accepted;
    };
    const Case cases[] = {
        {"Dies aktualisiert %s.\n", kUpdateFor, true},
        {"100%% %s\n", kUpdateFor, true},
        {"%s\t%s\n", "%s\t%s\n", true},
        {"Acme Updater\n\n", "\nWelcome.\n\n", true},
        {"%s %s\n", kUpdateFor, false},  // an extra %s reads a pointer that is not there
        {"%n%s\n", kUpdateFor, false},   // %n writes
        {"%s %d\n", kUpdateFor, false},
        {"%5s\n", kUpdateFor, false},
        {"%ls\n", kUpdateFor, false},
        {"%s 100%\n", kUpdateFor, false},  // a lone % takes the next character
        {"%s 100%", kUpdateFor, false},    // or the terminator
        {"Banner %s\n", "\nWelcome.\n\n", false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckText(c.text, TextKind::Format, c.original, &error), c.accepted)
            << c.text << ": " << error;
        if (!c.accepted) {
            EXPECT_THAT(error, HasSubstr("%s")) << c.text;
        }
    }
}

TEST(CheckText, QueryPathsAndAnswerKeysHaveTheirShape) {
    struct Case {
        std::string text;
        TextKind kind;
        bool accepted;
    };
    const Case cases[] = {
        {"\\StringFileInfo\\040904B0\\ProductName", TextKind::QueryPath, true},
        {"\\StringFileInfo\\040704e4\\ProductVersion", TextKind::QueryPath, true},
        {"\\StringFileInfo\\0409B0\\ProductName", TextKind::QueryPath, false},
        {"\\StringFileInfo\\040904XY\\ProductName", TextKind::QueryPath, false},
        {"\\VarFileInfo\\Translation", TextKind::QueryPath, false},
        {"\\StringFileInfo\\040904B0\\A\\B", TextKind::QueryPath, false},
        {"JN", TextKind::AnswerKeys, true},
        {"o1", TextKind::AnswerKeys, true},
        {"Jj", TextKind::AnswerKeys, false},  // one key for both answers
        {"J", TextKind::AnswerKeys, false},
        {"JNX", TextKind::AnswerKeys, false},
        {"J?", TextKind::AnswerKeys, false},
        {"\xC3\x96N", TextKind::AnswerKeys, false},  // not a key every console gives alike
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(CheckText(c.text, c.kind, "", &error), c.accepted) << c.text << ": " << error;
    }
}

TEST(KindOfMessage, FollowsWhatTheProgramDoesWithEachText) {
    EXPECT_EQ(KindOfMessage(MessageDisplayName), TextKind::Plain);
    EXPECT_EQ(KindOfMessage(MessageExpectedVersion), TextKind::Plain);
    EXPECT_EQ(KindOfMessage(MessageProductFile), TextKind::FileName);
    EXPECT_EQ(KindOfMessage(MessageNameQuery), TextKind::QueryPath);
    EXPECT_EQ(KindOfMessage(MessageAnswerKeys), TextKind::AnswerKeys);
    for (uint32_t id :
         {MessageBanner, MessageQuestion, MessageEntryFailed, MessageNothingChanged}) {
        EXPECT_EQ(KindOfMessage(id), TextKind::Format) << id;
    }
}

TEST(Unescape, ReplacesNewlineTabAndBackslashAndRefusesTheRest) {
    struct Case {
        std::string typed;
        std::string text;  // empty: refused
    };
    const Case cases[] = {
        {"plain", "plain"}, {"two\\nlines", "two\nlines"},
        {"a\\tb", "a\tb"},  {"C:\\\\ACME", "C:\\ACME"},
        {"\\\\n", "\\n"},  // an escaped backslash, then an n
        {"\\x41", ""},      {"ends\\", ""},
    };
    for (const Case& c : cases) {
        std::string text, error;
        EXPECT_EQ(Unescape(c.typed, &text, &error), !c.text.empty()) << c.typed;
        if (c.text.empty()) {
            EXPECT_THAT(error, HasSubstr("\\\\")) << c.typed;
        } else {
            EXPECT_EQ(text, c.text) << c.typed;
        }
    }
}

TEST(WithLineEnding, GivesALineEndingTextTheOriginalsEnding) {
    EXPECT_EQ(WithLineEnding("Eine Zeile.", "One line.\n"), "Eine Zeile.\n");
    EXPECT_EQ(WithLineEnding("Zwei.", "Two.\n\n"), "Zwei.\n\n");
    EXPECT_EQ(WithLineEnding("Acme", "\nWelcome.\nNotice.\n\n"), "Acme\n\n");
    // Given with its own ending, or replacing a text that ends no line: as given.
    EXPECT_EQ(WithLineEnding("Eigene.\n", "Two.\n\n"), "Eigene.\n");
    EXPECT_EQ(WithLineEnding("JN", "YN"), "JN");
}

}  // namespace
