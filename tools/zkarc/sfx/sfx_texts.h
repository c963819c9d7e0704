// The texts zkarc sfx writes into an update program's message table, gathered from everything
// that gives them (a messages file, the product file, the options) and checked against the
// stub's texts: a text the program prints keeps the conversions of the one it replaces and its
// line ending; and the identity is whole: a program that names another product than the
// stub's own also checks for that product, and the other way round.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A text typed on the command line for a message: by an option of its own (--display-name,
// --banner, ...) or --message KEY=TEXT.
struct TypedText {
    uint32_t id = 0;
    std::string typed;   // as typed, escapes not yet replaced
    std::string option;  // how it was given, for messages: "--display-name", "--message 6"
};

struct SfxTextOptions {
    std::vector<TypedText> typed;
    std::vector<std::string> assignments;  // --message KEY=TEXT
    std::string messagesFile;  // --messages: a translation (tools/zkarc/sfx/message_file.h)
    std::string productFrom;   // --product-from: the product's program file
    std::string versionBlock;  // --version-block: the string block the program checks
};

// The texts to write, by id (UTF-8, escapes replaced, line endings added), given the stub's
// texts as its program reads them: the messages file's first, then those of the product file
// and the options, which replace them. false with the reason (a usage error) otherwise.
bool ResolveTexts(const SfxTextOptions& options, const std::map<uint32_t, std::string>& stub,
                  std::map<uint32_t, std::string>* texts, std::string* error);
