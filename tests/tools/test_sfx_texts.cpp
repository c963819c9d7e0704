// The texts zkarc sfx writes into an update program, gathered from a messages file, the product
// file and the options: what each gives, which one wins, and what is refused: a text that
// does not fit its message, one given twice, and an identity that names one product and checks
// for another.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "resources/message_ids.h"
#include "resources/message_table.h"
#include "support/test_support.h"
#include "tools/zkarc/sfx/message_file.h"
#include "tools/zkarc/sfx/sfx_texts.h"

namespace {

using ::testing::HasSubstr;
using Texts = std::map<uint32_t, std::string>;

// The texts of a stub as its program reads them: the table of this build.
Texts BuiltInTexts() {
    Texts texts;
    for (size_t i = 0; i < resources::MessageCount(); ++i) {
        const uint32_t id = resources::MessageIdAt(i);
        texts[id] = resources::MessageText(id);
    }
    return texts;
}

// The identity options of an Acme update, as typed.
std::vector<TypedText> AcmeIdentity() {
    return {{MessageDisplayName, "Acme Widget 2", "--display-name"},
            {MessageProductFile, "ACME.EXE", "--product-file"},
            {MessageExpectedName, "Acme", "--product-name"},
            {MessageExpectedVersion, "2.10", "--product-version"}};
}

class SfxTexts : public testing::Test {
  protected:
    std::string WriteFile(const std::string& text) {
        const std::string path = dir_ / "messages.txt";
        EXPECT_TRUE(test_support::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end())));
        return test_support::Native(path);
    }

    bool Resolve(const SfxTextOptions& options, Texts* texts, std::string* error,
                 const Texts& stub = BuiltInTexts()) {
        texts->clear();
        return ResolveTexts(options, stub, texts, error);
    }

    test_support::TempDir dir_;
};

TEST_F(SfxTexts, AMessagesFileGivesATranslationAndTheOptionsWinOverIt) {
    SfxTextOptions options;
    options.typed = AcmeIdentity();
    options.typed.push_back({MessageBanner, "\\nAcme Updater", "--banner"});
    options.assignments = {"Question=Weiter? (J/N)"};
    options.messagesFile = WriteFile(
        "\xEF\xBB\xBF# Acme Widget 2, deutsch\r\n"
        "\r\n"
        "2=Diese Datei aktualisiert %s.\r\n"
        "AnswerKeys=JN\n"
        "question=M\xC3\xB6"
        "chten Sie fortfahren? (J/N)\n"
        "12=Starten Sie sie im Verzeichnis von %s.\\n\\n\n");
    Texts texts;
    std::string error;
    ASSERT_TRUE(Resolve(options, &texts, &error)) << error;
    EXPECT_EQ(texts.at(MessageUpdateFor), "Diese Datei aktualisiert %s.\n");  // line ending added
    EXPECT_EQ(texts.at(MessageAnswerKeys), "JN");
    EXPECT_EQ(texts.at(MessageQuestion), "Weiter? (J/N)\n");  // the option, not the file
    EXPECT_EQ(texts.at(MessageRunFromDirectory), "Starten Sie sie im Verzeichnis von %s.\n\n");
    EXPECT_EQ(texts.at(MessageBanner), "\nAcme Updater\n\n");
    EXPECT_EQ(texts.at(MessageDisplayName), "Acme Widget 2");
    EXPECT_EQ(texts.count(MessageExtractionFailed), 0u) << "only what was given";
}

TEST_F(SfxTexts, RefusesWithTheReasonAndWhereTheTextCameFrom) {
    struct Case {
        const char* what;
        std::vector<std::string> assignments;
        std::string file;  // the messages file's text; none when empty
        const char* reason;
    };
    const Case cases[] = {
        {"an extra %s", {"UpdateFor=%s and %s"}, "", "has 2 %s"},
        {"a %n", {"EntryFailed=%s%n"}, "", "\"%n\""},
        {"a %d", {"CannotConfirm=%d"}, "", "\"%d\""},
        {"no such message", {"7=text"}, "", "no message 7"},
        {"no such name", {"Quesiton=text"}, "", "no message named \"Quesiton\""},
        {"no KEY=", {"Question"}, "", "KEY=TEXT"},
        {"an unknown escape", {"Question=Go\\q"}, "", "escape \\q"},
        {"a character outside the code page", {}, "9=Fertig \xE2\x98\x83\n", "messages.txt:1"},
        {"a code point named", {}, "9=Fertig \xE2\x98\x83\n", "U+2603"},
        {"invalid UTF-8", {}, "# comment\n9=Fertig \xC3\n", "messages.txt:2"},
        {"twice in the file", {}, "9=Fertig\n9=Fertig\n", "given twice"},
        {"a line without =", {}, "Fertig\n", "messages.txt:1"},
        {"twice on the command line", {"DisplayName=Acme"}, "", "given twice"},
        {"one answer key", {"AnswerKeys=J"}, "", "two different"},
    };
    for (const Case& c : cases) {
        SfxTextOptions options;
        options.typed = AcmeIdentity();
        options.assignments = c.assignments;
        if (!c.file.empty()) options.messagesFile = WriteFile(c.file);
        Texts texts;
        std::string error;
        EXPECT_FALSE(Resolve(options, &texts, &error)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
    }
}

TEST_F(SfxTexts, AnIdentityNamesAndChecksTheSameProduct) {
    struct Case {
        const char* what;
        std::vector<TypedText> typed;
        const char* reason;  // nullptr: accepted
    };
    const std::vector<TypedText> acme = AcmeIdentity();
    const Case cases[] = {
        {"all four", acme, nullptr},
        {"none: the stub's own", {}, nullptr},
        {"the display name only",
         {acme[0]},
         "--product-file, --product-name and --product-version"},
        {"without the version", {acme[0], acme[1], acme[2]}, "--product-version is missing"},
        {"without the file", {acme[0], acme[2], acme[3]}, "--product-file is missing"},
        {"the check only", {acme[1], acme[2], acme[3]}, "--display-name is missing"},
        // A product whose version happens to be ours, given: its check is the vendor's.
        {"version 1.00 given",
         {acme[0], acme[1], acme[2], {MessageExpectedVersion, "1.00", "--product-version"}},
         nullptr},
    };
    for (const Case& c : cases) {
        SfxTextOptions options;
        options.typed = c.typed;
        Texts texts;
        std::string error;
        EXPECT_EQ(Resolve(options, &texts, &error), c.reason == nullptr) << c.what << ": " << error;
        if (c.reason != nullptr) {
            EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
        }
    }
    // A finished Acme program as the stub: a new display name alone keeps its check.
    Texts finished = BuiltInTexts();
    for (const TypedText& text : acme) finished[text.id] = text.typed;
    SfxTextOptions options;
    options.typed = {{MessageDisplayName, "Acme Widget 3", "--display-name"}};
    Texts texts;
    std::string error;
    EXPECT_TRUE(Resolve(options, &texts, &error, finished)) << error;
}

TEST_F(SfxTexts, AStubWithoutTheMessageIsToldSo) {
    Texts older = BuiltInTexts();
    older.erase(MessageAnswerKeys);
    SfxTextOptions options;
    options.typed = {{MessageAnswerKeys, "JN", "--answer-keys"}};
    Texts texts;
    std::string error;
    EXPECT_FALSE(Resolve(options, &texts, &error, older));
    EXPECT_THAT(error, HasSubstr("--answer-keys: the stub has no message 19 (AnswerKeys)"));
}

#ifdef ZK_PRODUCT_DIR
std::string ProductPath(const std::string& variant) {
    return test_support::HostPath(std::string(ZK_PRODUCT_DIR) + "/" + variant + "/" +
                                  (variant == "right" ? "TAMBERLY.EXE" : "ACME.EXE"));
}

TEST_F(SfxTexts, TheProductFileGivesTheWholeCheck) {
    struct Case {
        const char* variant;
        std::string block;  // --version-block
        const char* name;
        const char* query;  // the name query written; nullptr: refused
    };
    const Case cases[] = {
        {"acme_unicode", "", "Acme", "\\StringFileInfo\\040904B0\\ProductName"},
        {"acme_german", "", "Acme", "\\StringFileInfo\\040704E4\\ProductName"},
        {"acme", "", "Acme", "\\StringFileInfo\\040904E4\\ProductName"},
        {"acme_unicode", "040904b0", "Acme", "\\StringFileInfo\\040904B0\\ProductName"},
        {"acme_german", "040904E4", "Acme", nullptr},  // a block it does not have
        // The block its translation names, not the usual one before it (Other, 9.99).
        {"acme_two_blocks", "", "Acme", "\\StringFileInfo\\040704E4\\ProductName"},
        {"acme_two_blocks", "040904B0", "Other", "\\StringFileInfo\\040904B0\\ProductName"},
        {"no_version", "", "", nullptr},
    };
    for (const Case& c : cases) {
        SfxTextOptions options;
        options.productFrom =
            c.variant == std::string("no_version")
                ? test_support::HostPath(std::string(ZK_PRODUCT_DIR) + "/no_version/TAMBERLY.EXE")
                : ProductPath(c.variant);
        options.versionBlock = c.block;
        options.typed = {{MessageDisplayName, "Acme Widget 2", "--display-name"}};
        Texts texts;
        std::string error;
        ASSERT_EQ(Resolve(options, &texts, &error), c.query != nullptr)
            << c.variant << c.block << ": " << error;
        if (c.query == nullptr) continue;
        EXPECT_EQ(texts.at(MessageNameQuery), c.query) << c.variant;
        EXPECT_EQ(texts.at(MessageExpectedName), c.name);
        EXPECT_EQ(texts.at(MessageExpectedVersion),
                  c.name == std::string("Other") ? "9.99" : "2.10");
        EXPECT_EQ(texts.at(MessageProductFile), "ACME.EXE");
    }
    // The file's name may be another than the one the product is installed under; its name
    // and version come from the file only.
    SfxTextOptions options;
    options.productFrom = ProductPath("acme_unicode");
    options.typed = AcmeIdentity();
    options.typed[1].typed = "WIDGET.EXE";
    options.typed.erase(options.typed.begin() + 2, options.typed.end());
    Texts texts;
    std::string error;
    ASSERT_TRUE(Resolve(options, &texts, &error)) << error;
    EXPECT_EQ(texts.at(MessageProductFile), "WIDGET.EXE");
    options.typed.push_back({MessageExpectedVersion, "2.11", "--product-version"});
    EXPECT_FALSE(Resolve(options, &texts, &error));
    EXPECT_THAT(error, HasSubstr("given twice"));
}
#endif

}  // namespace
