#include "output/safe_names.h"

#include <cstring>

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(const char* text, size_t length, const char* word) {
    if (std::strlen(word) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        if (Upper(text[i]) != word[i]) return false;
    }
    return true;
}

// A device name stays a device name with any extension and with spaces before the dot.
bool IsReservedDeviceName(const char* component, size_t length) {
    size_t base = 0;
    while (base < length && component[base] != '.') ++base;
    while (base > 0 && component[base - 1] == ' ') --base;
    static const char* const kPlain[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* word : kPlain) {
        if (EqualsIgnoringCase(component, base, word)) return true;
    }
    // COM and LPT with a unit: a digit 1-9, or a superscript digit (COM\xFD is COM² in code
    // page 437). Any character beyond ASCII counts as one, since the conversion into the
    // system's code page may turn it into a superscript digit or, by best fit, a plain one.
    const unsigned char unit = base == 4 ? static_cast<unsigned char>(component[3]) : 0;
    if ((unit >= '1' && unit <= '9') || unit >= 0x80) {
        if (EqualsIgnoringCase(component, 3, "COM") || EqualsIgnoringCase(component, 3, "LPT")) {
            return true;
        }
    }
    return false;
}

bool IsSafeComponent(const char* component, size_t length, bool win32Rules) {
    if (length == 0) return false;
    if (length == 1 && component[0] == '.') return false;
    if (length == 2 && component[0] == '.' && component[1] == '.') return false;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(component[i]);
        if (c == '\0' || c == ':' || c == '/') return false;
        // Control characters would reach terminals through every listing of the name.
        if (c < 0x20 || c == 0x7F) return false;
        if (win32Rules && std::strchr("<>\"|?*", c)) return false;
    }
    if (win32Rules) {
        const char last = component[length - 1];
        if (last == '.' || last == ' ') return false;
        if (IsReservedDeviceName(component, length)) return false;
    }
    return true;
}

}  // namespace

bool IsSafeStoredName(const char* part, size_t length, bool win32Rules) {
    if (!part || length == 0) return false;
    // The OEM code page has one byte per character, so a plain byte scan finds every
    // backslash.
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || part[i] == '\\') {
            if (!IsSafeComponent(part + start, i - start, win32Rules)) return false;
            start = i + 1;
        }
    }
    return true;
}
