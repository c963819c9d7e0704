/*
 * Checks and converts the texts a vendor puts in place of an update program's messages. Unescape
 * turns a typed text into the text itself, and WithLineEnding can carry the original's trailing
 * newlines over to a format text. CheckText decodes the UTF-8 into code points, applies the limits
 * shared by every kind (length, Windows-1252, control characters), then the rule of the kind that
 * KindOfMessage gives for the id. ToUtf16 ignores decoding errors and narrows each code point to
 * one unit, which keeps the value only for text that CheckText accepted.
 */
#include "tools/zkarc/sfx/identity_texts.h"

#include <cstdio>
#include <vector>

#include "platform/utf8.h"
#include "resources/message_ids.h"

namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F (0: the byte has none).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool InCodePage(uint32_t point) {
    // Below 0x80 and from 0xA0 to 0xFF, a Windows-1252 byte stands for the code point of the same
    // value, so only the bytes 0x80 to 0x9F need the table.
    if (point < 0x80 || (point >= 0xA0 && point <= 0xFF)) return true;
    for (char16_t c : kHighControls) {
        if (c != 0 && c == point) return true;
    }
    return false;
}

// The code points of UTF-8 text; false when it is not valid UTF-8.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* points) {
    for (size_t i = 0; i < text.size();) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        // The lead byte gives the sequence length: 0xxxxxxx one byte, 110xxxxx two, 1110xxxx
        // three, 11110xxx four; a continuation byte or 0xF8 and up as a lead gives 0 and is
        // refused.
        size_t count = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
        if (count == 0 || i + count > text.size()) return false;
        // 0x7F >> count keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        uint32_t point = count == 1 ? lead : lead & (0x7F >> count);
        for (size_t k = 1; k < count; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte must be 10xxxxxx and adds six bits: for C3 A9 that is ((0xC3
            // & 0x1F) << 6) | (0xA9 & 0x3F) = 0xE9.
            point = (point << 6) | (next & 0x3F);
        }
        // kSmallest is indexed by the length, and a point below the smallest one its length needs
        // is an overlong form (C0 80 decodes to 0 and is refused); surrogates and points above
        // 0x10FFFF are not characters.
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[count] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        points->push_back(point);
        i += count;
    }
    return true;
}

// The number of "%s" in a format text. false, with the first other conversion in *other, when
// it holds anything but "%s" and "%%" (a "%" at its end included).
bool CountStringConversions(const std::string& text, size_t* count, std::string* other) {
    *count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // Both "%s" and "%%" skip their second character, so "%%s" is a percent sign followed by
        // the letter s and counts no conversion.
        if (i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == '%')) {
            if (text[i + 1] == 's') ++*count;
            ++i;
            continue;
        }
        *other = text.substr(i, 2);
        return false;
    }
    return true;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsLetterOrDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char UpperCase(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "U+2603" for 0x2603.
std::string CodePointName(uint32_t point) {
    char name[16];
    // %04X pads to at least four hex digits, so 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600";
    // the buffer holds even eight digits with the prefix and terminator.
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(point));
    return name;
}

// Lets each check set the reason and return false in one statement.
bool Refuse(std::string* error, const std::string& reason) {
    *error = reason;
    return false;
}

// The checks of each kind beyond the characters.
bool CheckFormat(const std::string& text, const std::string& original, std::string* error) {
    size_t wanted = 0;
    size_t given = 0;
    std::string other;
    CountStringConversions(original, &wanted, &other);
    // For an original with two %s the rule reads "2 %s as the text it replaces, and %% for a
    // percent sign".
    const std::string rule =
        wanted == 0 ? "no conversion, and %% for a percent sign"
                    : std::string(wanted == 1 ? "one %s" : std::to_string(wanted) + " %s") +
                          " as the text it replaces, and %% for a percent sign";
    if (!CountStringConversions(text, &given, &other)) {
        return Refuse(error, "has the conversion \"" + other + "\"; it may hold " + rule);
    }
    // Fewer %s than the original are refused just as more are.
    if (given != wanted) {
        return Refuse(error, "has " + std::to_string(given) + " %s; it must hold " + rule);
    }
    return true;
}

bool CheckQueryPath(const std::string& text, std::string* error) {
    const std::string prefix = "\\StringFileInfo\\";
    // The prefix is 16 characters, so BLOCK takes indexes 16 to 23, a backslash must sit at 24,
    // and a size above 25 leaves NAME at least one character.
    const bool block = text.size() > prefix.size() + 9 &&
                       text.compare(0, prefix.size(), prefix) == 0 &&
                       text[prefix.size() + 8] == '\\';
    bool hex = block;
    // Runs only when the shape matched, so every index read stays inside text.
    for (size_t i = 0; hex && i < 8; ++i) hex = IsHexDigit(text[prefix.size() + i]);
    // A backslash from index 25 on would split NAME into further levels.
    // "\StringFileInfo\040904B0\ProductName" passes; "\StringFileInfo\0409\ProductName" fails for
    // want of a backslash at 24.
    if (!hex || text.find('\\', prefix.size() + 9) != std::string::npos) {
        return Refuse(error,
                      "is not a query path \\StringFileInfo\\BLOCK\\NAME (BLOCK: eight hex "
                      "digits, as 040904B0)");
    }
    return true;
}

bool CheckAnswerKeys(const std::string& text, std::string* error) {
    if (text.size() != 2 || !IsLetterOrDigit(text[0]) || !IsLetterOrDigit(text[1]) ||
        UpperCase(text[0]) == UpperCase(text[1])) {
        return Refuse(error,
                      "must be two different letters or digits: the key for yes, then the key "
                      "for no (as YN or JN)");
    }
    return true;
}

}  // namespace

TextKind KindOfMessage(uint32_t id) {
    switch (id) {
        case MessageDisplayName:
        case MessageExpectedName:
        case MessageExpectedVersion:
            return TextKind::Plain;
        case MessageProductFile:
            return TextKind::FileName;
        case MessageNameQuery:
        case MessageVersionQuery:
            return TextKind::QueryPath;
        case MessageAnswerKeys:
            return TextKind::AnswerKeys;
        default:
            // Every other id, named in the table or not, is checked as a format against the
            // original's %s count.
            return TextKind::Format;
    }
}

bool Unescape(const std::string& typed, std::string* text, std::string* error) {
    text->clear();
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] != '\\') {
            text->push_back(typed[i]);
            continue;
        }
        // A backslash at the end reads '\0' as its next character, which takes the lone-backslash
        // reason.
        const char next = i + 1 < typed.size() ? typed[i + 1] : '\0';
        if (next == 'n') {
            text->push_back('\n');
        } else if (next == 't') {
            text->push_back('\t');
        } else if (next == '\\') {
            text->push_back('\\');
        } else {
            return Refuse(error, next == '\0' ? "ends with a lone backslash (\\\\ is a backslash)"
                                              : std::string("has the escape \\") + next +
                                                    ", which means nothing (\\n is a newline, "
                                                    "\\t a tab, \\\\ a backslash)");
        }
        // Skips the escape's second character, so a, two backslashes, t, b gives a, one backslash,
        // t, b, and no tab.
        ++i;
    }
    return true;
}

std::string WithLineEnding(const std::string& text, const std::string& original) {
    // Counts original's trailing newlines. For "Done.\n\n", kept is the index of '.', so newlines
    // is 2 and "Fertig." becomes "Fertig.\n\n"; an original made only of newlines counts all of
    // them.
    const size_t kept = original.find_last_not_of('\n');
    const size_t newlines = original.size() - (kept == std::string::npos ? 0 : kept + 1);
    // A text already ending with a newline keeps its own ending even when it has fewer newlines
    // than original; an empty text comes back empty, and CheckText refuses it.
    if (newlines == 0 || text.empty() || text.back() == '\n') return text;
    return text + std::string(newlines, '\n');
}

bool CheckText(const std::string& text, TextKind kind, const std::string& original,
               std::string* error) {
    std::vector<uint32_t> points;
    // Emptiness is tested first, then the encoding, so the code-point loop sees only decoded text.
    if (text.empty()) return Refuse(error, "is empty");
    if (!DecodeUtf8(text, &points)) return Refuse(error, "is not valid UTF-8");
    // The limit counts UTF-8 bytes. Each character takes at least one byte, so 200 copies of
    // U+00E9 (400 bytes) are refused although they are 200 characters.
    if (text.size() > kMaxMessageLength) {
        return Refuse(error, "is longer than the program's buffers allow (" +
                                 std::to_string(text.size()) + " bytes, at most " +
                                 std::to_string(kMaxMessageLength) + ")");
    }
    for (uint32_t point : points) {
        if (!InCodePage(point)) {
            return Refuse(error,
                          "has a character that the program's code page (Windows-1252) "
                          "lacks: " +
                              CodePointName(point));
        }
        const bool control = point < 0x20 || point == 0x7F;
        // Only Format texts may hold a newline or a tab, which Unescape makes from \n and \t;
        // every other control character, and 0x7F, is refused for every kind.
        if (control && !(kind == TextKind::Format && (point == '\n' || point == '\t'))) {
            return Refuse(error, "has control characters");
        }
        // Without separators or a colon the name cannot reach into another directory or drive.
        if (kind == TextKind::FileName && (point == '\\' || point == '/' || point == ':')) {
            return Refuse(error, "is not a bare file name");
        }
    }
    // The kind's own checks run only once every character has passed.
    switch (kind) {
        case TextKind::Format:
            return CheckFormat(text, original, error);
        case TextKind::QueryPath:
            return CheckQueryPath(text, error);
        case TextKind::AnswerKeys:
            return CheckAnswerKeys(text, error);
        case TextKind::Plain:
        case TextKind::FileName:
            break;
    }
    return true;
}

std::u16string ToUtf16(const std::string& text) {
    std::vector<uint32_t> points;
    DecodeUtf8(text, &points);
    std::u16string units;
    // Every character CheckText accepts lies in Windows-1252, whose code points are all below
    // 0x10000, so the cast to one UTF-16 unit keeps its value.
    for (uint32_t point : points) units.push_back(static_cast<char16_t>(point));
    return units;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) platform::AppendUtf8(unit, &out);
    return out;
}
