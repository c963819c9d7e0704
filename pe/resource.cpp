#include "pe/resource.h"

namespace pe {

ResourceKey Named(const char* name) {
    ResourceKey key;
    for (const char* c = name; *c != '\0'; ++c) key.text.push_back(static_cast<char16_t>(*c));
    return key;
}

}  // namespace pe
