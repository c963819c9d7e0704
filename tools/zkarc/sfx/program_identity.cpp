/*
 * Reads what an update program shows and checks from its bytes, and turns that into lines of text.
 * ReadProgramIdentity resets the identity and then branches on the build. A Windows program is
 * read from its PE string table. A POSIX program is read from zkarc's own message table, with any
 * texts its payload carries laid over it. DescribeIdentity and DescribeProduct read only the texts
 * map, so a message missing from it shows as empty.
 */
#include "tools/zkarc/sfx/program_identity.h"

#include "output/printable_name.h"
#include "payload/payload_trailer.h"
#include "pe/pe_image.h"
#include "pe/string_table.h"
#include "resources/message_ids.h"
#include "resources/message_table.h"
#include "tools/zkarc/sfx/identity_texts.h"
#include "tools/zkarc/sfx/product_identity.h"

namespace {

// The image is parsed before the resources, so a damaged header fails first with its own reason.
// On failure the function returns before the move, so *resources is left as it was.
bool ReadWindowsTexts(std::span<const uint8_t> file, ProgramIdentity* identity, std::string* error,
                      std::vector<pe::Resource>* resources) {
    pe::Image image;
    std::vector<pe::Resource> read;
    if (!pe::ParseImage(file, &image, error) || !pe::ReadResources(file, &read, error)) {
        return false;
    }
    // Win64 when the PE reader reports a wide image, Win32 otherwise.
    identity->build = image.wide ? "Win64" : "Win32";
    // The strings come as UTF-16 and are kept as UTF-8, so every text in identity is UTF-8
    // whichever the build.
    for (const auto& [id, text] : pe::ReadStrings(read)) identity->texts[id] = ToUtf8(text);
    if (resources != nullptr) *resources = std::move(read);
    return true;
}

bool ReadPosixTexts(std::span<const uint8_t> file, ProgramIdentity* identity, std::string* error) {
    identity->build = "POSIX";
    // The built-in table is read first so that the carried texts below replace only the ids they
    // name; every other id keeps zkarc's own text.
    for (size_t i = 0; i < resources::MessageCount(); ++i) {
        const uint32_t id = resources::MessageIdAt(i);
        identity->texts[id] = resources::MessageText(id);
    }
    payload::CarriedPayload carried;
    // A program with no carried payload is not a failure: the built-in texts stand.
    if (!payload::LocateCarriedPayload(file, &carried)) return true;
    std::vector<payload::CarriedText> texts;
    // The texts are parsed only from their own block, at the offset and size the located payload
    // gives.
    const auto block = file.subspan(static_cast<size_t>(carried.texts.offset),
                                    static_cast<size_t>(carried.texts.size));
    if (!payload::ParseCarriedTexts(block, &texts)) {
        *error = "damaged payload (its texts)";
        return false;
    }
    for (const auto& text : texts) identity->texts[text.id] = text.text;
    return true;
}

// The text of message id, or empty when the program has none.
std::string TextOf(const ProgramIdentity& identity, uint32_t id) {
    const auto found = identity.texts.find(id);
    return found != identity.texts.end() ? found->second : std::string();
}

// Pads the field name with spaces to 17 columns so the values line up: "Display name:" (13 bytes)
// gets four spaces and "Product version:" gets one. A longer name would be cut at 17. Escaping the
// value keeps a control character in a text from breaking the line.
std::string Line(const char* field, const std::string& value) {
    std::string line = field;
    line.resize(17, ' ');
    return line + EscapeControlCharacters(value) + "\n";
}

}  // namespace

bool ReadProgramIdentity(std::span<const uint8_t> file, payload::ProgramKind kind,
                         ProgramIdentity* identity, std::string* error,
                         std::vector<pe::Resource>* resources) {
    *identity = ProgramIdentity{};
    // Every kind other than kWin32 is read as POSIX, so kNone must not reach here.
    if (kind == payload::ProgramKind::kWin32) {
        return ReadWindowsTexts(file, identity, error, resources);
    }
    return ReadPosixTexts(file, identity, error);
}

std::string DescribeIdentity(const ProgramIdentity& identity) {
    auto text = [&identity](uint32_t id) { return TextOf(identity, id); };
    std::string lines = Line("Update program:", identity.build) +
                        Line("Display name:", text(MessageDisplayName)) +
                        Line("Product file:", text(MessageProductFile)) +
                        Line("Product name:", text(MessageExpectedName)) +
                        Line("Product version:", text(MessageExpectedVersion));
    // The two queries are shown as one block only when both name the same, non-empty block.
    // Otherwise, including when either query has no block, both queries are shown in full.
    const std::string nameBlock = BlockOfQuery(text(MessageNameQuery));
    if (!nameBlock.empty() && nameBlock == BlockOfQuery(text(MessageVersionQuery))) {
        lines += Line("Version block:", nameBlock);
    } else {
        lines += Line("Name query:", text(MessageNameQuery)) +
                 Line("Version query:", text(MessageVersionQuery));
    }
    const std::string keys = text(MessageAnswerKeys);
    // The keys are printed only when the text is exactly two bytes, the first for yes and the
    // second for no: "jn" gives "j (yes), n (no)". Any other length prints no line.
    if (keys.size() == 2) {
        lines += Line("Answer keys:", keys.substr(0, 1) + " (yes), " + keys.substr(1) + " (no)");
    }
    return lines;
}

std::string DescribeProduct(const ProgramIdentity& identity) {
    return TextOf(identity, MessageProductFile) + " \"" + TextOf(identity, MessageExpectedName) +
           "\" " + TextOf(identity, MessageExpectedVersion);
}
