// Encoding one Unicode code point as UTF-8, for the conversions of stored names and comments
// and of the product's version texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes point (below 0x110000) to out as one to four UTF-8 bytes; answers how many.
inline size_t EncodeUtf8(uint32_t point, char out[4]) {
    if (point < 0x80) {
        out[0] = static_cast<char>(point);
        return 1;
    }
    if (point < 0x800) {
        out[0] = static_cast<char>(0xC0 | (point >> 6));
        out[1] = static_cast<char>(0x80 | (point & 0x3F));
        return 2;
    }
    if (point < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (point >> 12));
        out[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (point & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (point >> 18));
    out[1] = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (point & 0x3F));
    return 4;
}

inline void AppendUtf8(uint32_t point, std::string* out) {
    char encoded[4];
    out->append(encoded, EncodeUtf8(point, encoded));
}

}  // namespace platform
