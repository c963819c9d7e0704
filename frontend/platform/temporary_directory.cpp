// The update program's temporary directory: the platform's one rule, in the fixed-size buffer
// that the staging of the carried archive works in.
#include "platform/temporary_directory.h"

#include <cstring>
#include <string>

#include "frontend/platform/product.h"

namespace program {

uint32_t TemporaryDirectory(char* buffer, uint32_t capacity) {
    std::string directory = platform::TemporaryDirectoryPath();
    if (directory.empty()) return 0;
    if (directory.back() != '\\') directory += '\\';
    if (directory.size() >= capacity) return static_cast<uint32_t>(directory.size() + 1);
    std::memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<uint32_t>(directory.size());
}

}  // namespace program
