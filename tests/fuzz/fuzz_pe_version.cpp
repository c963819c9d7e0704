// The reader of a program file's version information on arbitrary bytes: the PE resource
// directory, then the version block; the raw bytes are also tried as a version block.
#include <cstdint>
#include <span>
#include <string>

#include "pe/pe_version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    std::string value;
    std::span<const uint8_t> resource;
    if (pe::FindVersionResource(file, &resource)) {
        if (resource.data() < data || resource.data() + resource.size() > data + size)
            __builtin_trap();
        pe::QueryVersionText(resource, "\\StringFileInfo\\040904E4\\ProductName", &value);
        pe::QueryVersionText(resource, "\\StringFileInfo\\040904E4\\ProductVersion", &value);
    }
    pe::QueryVersionText(file, "\\StringFileInfo\\040904E4\\ProductName", &value);
    pe::QueryVersionText(file, "\\", &value);
    return 0;
}
