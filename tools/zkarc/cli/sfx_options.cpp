#include "tools/zkarc/cli/sfx_options.h"

#include <string>

#include "resources/message_ids.h"
#include "resources/message_table.h"
#include "tools/zkarc/sfx/message_names.h"

namespace {

// An option that gives one message's text.
struct TextOption {
    const char* name;
    uint32_t message;
    const char* help;
};

constexpr TextOption kProductOptions[] = {
    {"--display-name", MessageDisplayName, "The product's name in the program's texts"},
    {"--product-file", MessageProductFile,
     "The installed product's program file whose version information is checked"},
    {"--product-name", MessageExpectedName, "The ProductName that the product file must have"},
    {"--product-version", MessageExpectedVersion,
     "The ProductVersion that the product file must have"},
};

constexpr TextOption kTextOptions[] = {
    {"--banner", MessageBanner, "The banner the program starts with (our notice otherwise)"},
    {"--update-for", MessageUpdateFor, "Introduction line 1, with %s for the display name"},
    {"--should-not-be-open", MessageShouldNotBeOpen,
     "Introduction line 2, with %s for the display name"},
    {"--run-from-directory", MessageRunFromDirectory,
     "Introduction line 3, with %s for the display name"},
    {"--answer-keys", MessageAnswerKeys,
     "The keys for yes and no, as a translated question asks them (JN); either case is taken"},
};

void AddTextOption(CLI::App* command, SfxOptions& sfx, const TextOption& option) {
    command->add_option_function<std::string>(
        option.name,
        [&sfx, &option](const std::string& text) {
            sfx.texts.typed.push_back({option.message, text, option.name});
        },
        std::string(option.help) + " (message " + std::to_string(option.message) + ")");
}

// The messages a vendor may replace, for the help: "2 UpdateFor: This file contains ...".
std::string MessageList() {
    std::string list;
    for (size_t i = 0; i < resources::MessageCount(); ++i) {
        const uint32_t id = resources::MessageIdAt(i);
        std::string text;
        for (const char* c = resources::MessageText(id); *c != '\0'; ++c) {
            text += *c == '\n'   ? std::string("\\n")
                    : *c == '\\' ? std::string("\\\\")
                                 : std::string(1, *c);
        }
        if (text.size() > 50) text = text.substr(0, 47) + "...";
        list += "  " + std::to_string(id) + " " + MessageNameOf(id) + ": " + text + "\n";
    }
    return list;
}

}  // namespace

void AddSfxIdentityOptions(CLI::App* command, SfxOptions& sfx) {
    command
        ->add_option("--stub", sfx.stub,
                     "An update program (tamupd.exe of the Win32 or Win64 build or tamupd of the "
                     "POSIX build, or one made by this command)")
        ->type_name("STUB")
        ->required();
    command->add_flag("-f,--force", sfx.force,
                      "Replace an existing file at OUTPUT that is not an update program");
    command
        ->add_option("--since", sfx.since,
                     "The previous release as installed: carry only the files that are new or "
                     "whose bytes differ from DIR's, and remove what DIR has that the inputs "
                     "lack (the product check is then the previous release's)")
        ->type_name("DIR");
    command
        ->add_option("--product-from", sfx.texts.productFrom,
                     "The product's program file: its name, ProductName and ProductVersion, and "
                     "the string block they are in, become the check (messages 13 to 17)")
        ->type_name("FILE");
    command
        ->add_option("--version-block", sfx.texts.versionBlock,
                     "The string block of the version information that is checked, as 040904B0 "
                     "(language and code page in hex; default 040904E4, or --product-from's)")
        ->type_name("BLOCK")
        ->check([](const std::string& block) {
            const bool hex = block.size() == 8 &&
                             block.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            return hex ? std::string() : "not a string block (eight hex digits, as 040904B0)";
        });
    for (const TextOption& option : kProductOptions) AddTextOption(command, sfx, option);
}

void AddSfxTextOptions(CLI::App* command, SfxOptions& sfx) {
    for (const TextOption& option : kTextOptions) AddTextOption(command, sfx, option);
    command
        ->add_option("--message", sfx.texts.assignments,
                     "Replace message KEY (its number or name, below) with TEXT; repeatable")
        ->type_name("KEY=TEXT")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command
        ->add_option("--messages", sfx.texts.messagesFile,
                     "Replace the messages that FILE gives, one a line: KEY=TEXT (UTF-8; # "
                     "starts a comment line); the options above replace its texts")
        ->type_name("FILE");
    command->footer(
        "Texts understand \\n (a newline), \\t (a tab) and \\\\ (a backslash). A text that ends "
        "its\n"
        "line in the table gets the same line ending when it is given without one. A text\n"
        "printed with %s keeps exactly the %s of the text it replaces (%% is a percent sign).\n"
        "The program's code page is Windows-1252: other characters are refused.\n"
        "Messages (KEY: the number or the name):\n" +
        MessageList() +
        "A finished POSIX program may be stripped (its archive and texts are in the section\n"
        ".zkpayload, which strip keeps); sign a Windows program after sfx (osslsigncode sign).\n"
        "With SOURCE_DATE_EPOCH set, dates are stored as create stores them then: no later\n"
        "than it and as UTC, so the same files give the same program from any checkout.\n"
        "Exit status: 0 written; 1 written, but some inputs skipped; 2 fatal error (nothing\n"
        "written); 7 usage error (also a text or identity refused); 8 out of memory; 130/143\n"
        "interrupted.\n");
}
