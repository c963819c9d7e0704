// Names from an archive as they may be shown: control characters escaped the way `ls -b`
// shows them, so that no stored name can move the cursor, set a terminal's title, clear the
// screen or forge a line of output.
#pragma once

#include <string>
#include <string_view>

// text with every byte below 0x20 and 0x7F escaped: \a \b \t \n \v \f \r by letter, the
// others as a backslash and three octal digits (ESC is \033, DEL \177). Every other byte,
// backslashes and the bytes of multi-byte characters included, stays as it is.
inline std::string EscapeControlCharacters(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        shown += '\\';
        switch (byte) {
            case '\a':
                shown += 'a';
                break;
            case '\b':
                shown += 'b';
                break;
            case '\t':
                shown += 't';
                break;
            case '\n':
                shown += 'n';
                break;
            case '\v':
                shown += 'v';
                break;
            case '\f':
                shown += 'f';
                break;
            case '\r':
                shown += 'r';
                break;
            default:
                shown += static_cast<char>('0' + (byte >> 6));
                shown += static_cast<char>('0' + ((byte >> 3) & 7));
                shown += static_cast<char>('0' + (byte & 7));
        }
    }
    return shown;
}
