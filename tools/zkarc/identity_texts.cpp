#include "tools/zkarc/identity_texts.h"

#include <vector>

#include "platform/utf8.h"

namespace {

// The characters of Windows-1252's bytes 0x80 to 0x9F (0: the byte has none).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool InCodePage(uint32_t point) {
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
        size_t count = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
        if (count == 0 || i + count > text.size()) return false;
        uint32_t point = count == 1 ? lead : lead & (0x7F >> count);
        for (size_t k = 1; k < count; ++k) {
            const uint8_t next = static_cast<uint8_t>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kSmallest[count] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        points->push_back(point);
        i += count;
    }
    return true;
}

// The printf conversions of a text, "%%" left out: "%s" for "This file ... %s.\n".
std::string Conversions(const std::string& text) {
    std::string conversions;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 1 < text.size() && text[i + 1] == '%') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() &&
               std::string("-+ #0123456789.lhzjt").find(text[end]) != std::string::npos)
            ++end;
        conversions += text.substr(i, end < text.size() ? end - i + 1 : end - i);
        i = end;
    }
    return conversions;
}

}  // namespace

bool CheckText(const std::string& text, TextKind kind, const std::string& original,
               std::string* error) {
    std::vector<uint32_t> points;
    if (text.empty()) {
        *error = "is empty";
        return false;
    }
    if (!DecodeUtf8(text, &points)) {
        *error = "is not valid UTF-8";
        return false;
    }
    if (text.size() > kMaxMessageLength) {
        *error = "is longer than the program's buffers allow (" + std::to_string(text.size()) +
                 " bytes, at most " + std::to_string(kMaxMessageLength) + ")";
        return false;
    }
    for (uint32_t point : points) {
        if (!InCodePage(point)) {
            *error = "has characters that the product's code page (Windows-1252) lacks";
            return false;
        }
        const bool control = point < 0x20 || point == 0x7F;
        if (control && !(kind == TextKind::Format && point == '\n')) {
            *error = "has control characters";
            return false;
        }
        if (kind == TextKind::FileName && (point == '\\' || point == '/' || point == ':')) {
            *error = "is not a bare file name";
            return false;
        }
    }
    if (kind == TextKind::Format && Conversions(text) != Conversions(original)) {
        *error = "must hold the conversions \"" + Conversions(original) +
                 "\" of the text it replaces (\"%%\" for a percent sign)";
        return false;
    }
    return true;
}

std::u16string ToUtf16(const std::string& text) {
    std::vector<uint32_t> points;
    DecodeUtf8(text, &points);
    std::u16string units;
    for (uint32_t point : points) units.push_back(static_cast<char16_t>(point));
    return units;
}

std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (char16_t unit : text) platform::AppendUtf8(unit, &out);
    return out;
}
