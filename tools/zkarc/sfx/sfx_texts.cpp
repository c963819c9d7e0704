/*
 * Works out which message texts an sfx run writes into the stub, and refuses a set that does not
 * hold together. Texts are gathered with their source, first from the messages file and then from
 * the command line. For the same id, the command line's product, block and typed texts replace the
 * file's. ResolveTexts checks each text against the stub's own text of that message and fills
 * identity messages the stub lacks with the built-in text. CheckWhole then requires the displayed
 * name and the product check to agree on one product. Only the given texts are handed back.
 */
#include "tools/zkarc/sfx/sfx_texts.h"

#include <set>

#include "output/printable_name.h"
#include "resources/message_ids.h"
#include "resources/message_table.h"
#include "tools/zkarc/sfx/identity_texts.h"
#include "tools/zkarc/sfx/message_file.h"
#include "tools/zkarc/sfx/message_names.h"
#include "tools/zkarc/sfx/product_identity.h"

namespace {

// A text given for a message and where it came from.
struct Given {
    std::string text;    // escapes replaced
    std::string source;  // "--display-name", "acme-de.txt:4", "--product-from ACME.EXE"
};

// The options that set the product check, named in messages.
constexpr struct {
    uint32_t id;
    const char* option;
} kProductCheck[] = {{MessageProductFile, "--product-file"},
                     {MessageExpectedName, "--product-name"},
                     {MessageExpectedVersion, "--product-version"}};

bool Fail(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// A message the built-in table lacks reads as empty, so it can still be compared as a string.
std::string BuiltIn(uint32_t id) {
    const char* text = resources::MessageText(id);
    return text != nullptr ? text : "";
}

// The texts of the messages file.
bool FromMessageFile(const std::string& path, std::map<uint32_t, Given>* given,
                     std::string* error) {
    std::vector<MessageLine> lines;
    if (!ReadMessageFile(path, &lines, error)) return false;
    for (const MessageLine& line : lines) {
        // Each text is traced to file:line for the messages below; a later line for the same id
        // replaces an earlier one.
        const std::string source = path + ":" + std::to_string(line.line);
        std::string text, reason;
        if (!Unescape(line.typed, &text, &reason)) {
            return Fail(error, source + ": message " + DescribeMessage(line.id) + " " + reason);
        }
        (*given)[line.id] = {text, source};
    }
    return true;
}

// The product check from the product file or the block option, then the typed texts: each
// message at most once among them (--product-file may name the file that --product-from read).
bool FromCommandLine(const SfxTextOptions& options, std::map<uint32_t, Given>* given,
                     std::string* error) {
    std::map<uint32_t, Given> line;
    // --product-from sets all five check texts from the file it reads, and --version-block alone
    // sets only the two queries. When both are given, the block is passed to ReadProductIdentity
    // and is not added again on its own.
    if (!options.productFrom.empty()) {
        ProductIdentity product;
        if (!ReadProductIdentity(options.productFrom, options.versionBlock, &product, error)) {
            return false;
        }
        const std::string source = "--product-from " + options.productFrom;
        line[MessageProductFile] = {product.file, source};
        line[MessageExpectedName] = {product.name, source};
        line[MessageExpectedVersion] = {product.version, source};
        line[MessageNameQuery] = {NameQueryFor(product.block), source};
        line[MessageVersionQuery] = {VersionQueryFor(product.block), source};
    } else if (!options.versionBlock.empty()) {
        const std::string source = "--version-block " + options.versionBlock;
        line[MessageNameQuery] = {NameQueryFor(options.versionBlock), source};
        line[MessageVersionQuery] = {VersionQueryFor(options.versionBlock), source};
    }
    // Typed options come first, then --message assignments, all checked in one pass, so a
    // duplicate is reported against whichever came first.
    std::vector<TypedText> texts = options.typed;
    for (const std::string& assignment : options.assignments) {
        TypedText text;
        if (!ParseMessageAssignment(assignment, &text.id, &text.typed, error)) {
            *error = "--message: " + *error;
            return false;
        }
        // Only the part before the first '=' names the option in messages, never the text itself.
        text.option = "--message " + assignment.substr(0, assignment.find('='));
        texts.push_back(std::move(text));
    }
    std::set<uint32_t> typed;
    for (const TypedText& text : texts) {
        std::string unescaped, reason;
        if (!Unescape(text.typed, &unescaped, &reason)) {
            return Fail(error,
                        text.option + " \"" + EscapeControlCharacters(text.typed) + "\" " + reason);
        }
        const auto earlier = line.find(text.id);
        // A typed --product-file may replace the one --product-from set, but only once: the first
        // passes, and a second finds its id in typed and is refused. Any other id set twice is
        // refused, for example --product-name after --product-from.
        const bool renamesProductFile =
            text.id == MessageProductFile && earlier != line.end() && typed.count(text.id) == 0;
        if (earlier != line.end() && !renamesProductFile) {
            return Fail(error, "message " + DescribeMessage(text.id) + " is given twice: by " +
                                   earlier->second.source + " and by " + text.option);
        }
        typed.insert(text.id);
        line[text.id] = {unescaped, text.option};
    }
    // The command line's texts replace any from the messages file for the same id; duplicates are
    // looked for only within the command line.
    for (auto& [id, text] : line) (*given)[id] = std::move(text);
    return true;
}

// A program that names another product than the stub's own must check for it, and one that
// checks for another product must name it. The product check is "the stub's own" when a part
// of it was given nowhere and is still the built-in one.
bool CheckWhole(const std::map<uint32_t, std::string>& final,
                const std::map<uint32_t, Given>& given, std::string* error) {
    // final must hold the display name and all three check parts; ResolveTexts fills any missing
    // ones before calling, so at() finds them.
    const std::string& display = final.at(MessageDisplayName);
    std::string missing;
    std::vector<std::string> left;
    bool checksAnother = false;
    for (const auto& part : kProductCheck) {
        // A part counts as left out only when it was given nowhere and still equals the built-in
        // text. checksAnother is set when any part differs from the built-in text, whoever set it.
        const bool builtIn = given.count(part.id) == 0 && final.at(part.id) == BuiltIn(part.id);
        if (builtIn) left.push_back(part.option);
        checksAnother = checksAnother || final.at(part.id) != BuiltIn(part.id);
    }
    if (display != BuiltIn(MessageDisplayName) && !left.empty()) {
        // Joins the missing options: one gives "--product-name", two give "--product-file and
        // --product-version", and three give "--product-file, --product-name and
        // --product-version".
        for (size_t i = 0; i < left.size(); ++i) {
            missing += (i == 0 ? "" : i + 1 == left.size() ? " and " : ", ") + left[i];
        }
        return Fail(error, "it would name " + display + " but check for the stub's own product (" +
                               final.at(MessageExpectedName) + " " +
                               final.at(MessageExpectedVersion) + ", " +
                               final.at(MessageProductFile) + "): " + missing +
                               (left.size() > 1 ? " are" : " is") +
                               " missing (or --product-from FILE, which reads them all)");
    }
    // The reverse case: a changed check with the built-in display name that nobody gave. Giving
    // --display-name with the built-in text itself passes.
    if (display == BuiltIn(MessageDisplayName) && given.count(MessageDisplayName) == 0 &&
        checksAnother) {
        return Fail(error, "it would check for " + final.at(MessageExpectedName) + " " +
                               final.at(MessageExpectedVersion) + " (" +
                               final.at(MessageProductFile) +
                               ") but name the stub's own product, " + display +
                               ": --display-name is missing");
    }
    return true;
}

}  // namespace

bool ResolveTexts(const SfxTextOptions& options, const std::map<uint32_t, std::string>& stub,
                  std::map<uint32_t, std::string>* texts, std::string* error) {
    std::map<uint32_t, Given> given;
    if (!options.messagesFile.empty() && !FromMessageFile(options.messagesFile, &given, error)) {
        return false;
    }
    if (!FromCommandLine(options, &given, error)) return false;
    std::map<uint32_t, std::string> final = stub;
    for (auto& [id, text] : given) {
        const auto original = stub.find(id);
        // A given id the stub lacks is refused before any check, so final never gains an id the
        // stub cannot read.
        if (original == stub.end()) {
            return Fail(error, text.source + ": the stub has no message " + DescribeMessage(id) +
                                   "; it was made before that message: use a stub of this "
                                   "version");
        }
        const TextKind kind = KindOfMessage(id);
        const std::string shown = EscapeControlCharacters(text.text);
        // A format text takes the line ending of the stub's original before CheckText compares
        // them. shown keeps the text as it was given, for the error message.
        if (kind == TextKind::Format) text.text = WithLineEnding(text.text, original->second);
        std::string reason;
        if (!CheckText(text.text, kind, original->second, &reason)) {
            return Fail(error, text.source + ": message " + DescribeMessage(id) + " \"" + shown +
                                   "\" " + reason);
        }
        // *texts collects only the given texts, while final also keeps the stub's own, for the
        // whole-identity check.
        final[id] = text.text;
        (*texts)[id] = text.text;
    }
    // These built-in fills serve only CheckWhole's lookups and never reach *texts.
    for (uint32_t id :
         {MessageDisplayName, MessageExpectedName, MessageExpectedVersion, MessageProductFile}) {
        if (final.count(id) == 0) final[id] = BuiltIn(id);
    }
    return CheckWhole(final, given, error);
}
