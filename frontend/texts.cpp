#include "frontend/texts.h"

#include <cstring>

#include "frontend/platform/product.h"

char* LoadMessage(char* buffer, uint32_t id) {
    program::LoadProgramString(id, buffer, kTextCapacity);
    return buffer;
}

const char* NameAfterLastBackslash(const char* text) {
    for (size_t i = std::strlen(text); i > 1; --i) {
        if (text[i - 1] == '\\') return text + i;
    }
    return text;
}

void CutAfterLastBackslash(char* text) {
    const char* after = NameAfterLastBackslash(text);
    if (after != text) text[after - text] = '\0';
}

void StripTrailingBackslash(char* text) {
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\\') text[length - 1] = '\0';
}
