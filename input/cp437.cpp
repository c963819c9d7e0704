#include "input/cp437.h"

#include <cstdint>

#include "platform/code_page_437.h"
#include "platform/utf8.h"

namespace {

// Decodes one UTF-8 sequence at text[*at]; false for a malformed or overlong one.
bool NextCodePoint(std::string_view text, size_t* at, uint32_t* point) {
    const auto lead = static_cast<unsigned char>(text[*at]);
    int extra = 0;
    uint32_t value = lead;
    uint32_t minimum = 0;
    if (lead < 0x80) {
        extra = 0;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        return false;
    }
    if (text.size() - *at <= static_cast<size_t>(extra)) return false;  // cut short
    for (int i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[*at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return false;
    }
    *at += static_cast<size_t>(extra) + 1;
    *point = value;
    return true;
}

}  // namespace

std::string Cp437ToUtf8(std::string_view oem) {
    std::string out;
    out.reserve(oem.size());
    for (char c : oem) {
        const auto byte = static_cast<unsigned char>(c);
        platform::AppendUtf8(byte < 0x80 ? byte : platform::kCodePage437High[byte - 0x80], &out);
    }
    return out;
}

bool Utf8ToCp437(std::string_view utf8, std::string* out) {
    out->clear();
    size_t at = 0;
    while (at < utf8.size()) {
        uint32_t point = 0;
        if (!NextCodePoint(utf8, &at, &point)) return false;
        if (point < 0x80) {
            out->push_back(static_cast<char>(point));
            continue;
        }
        int found = -1;
        for (int i = 0; i < 128; ++i) {
            if (platform::kCodePage437High[i] == point) {
                found = i;
                break;
            }
        }
        if (found < 0) return false;
        out->push_back(static_cast<char>(0x80 + found));
    }
    return true;
}
