// The temporary directory on POSIX: the variables that the C library and the shell tools read,
// in their order, else /tmp.
#include "platform/temporary_directory.h"

#include <cstdlib>

namespace platform {

std::string TemporaryDirectoryPath(std::string* variable) {
    std::string path = "/tmp";
    std::string source;
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            path = value;
            source = name;
            break;
        }
    }
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    while (path.size() > 1 && path.back() == '\\') path.pop_back();
    if (variable != nullptr) *variable = source;
    return path;
}

}  // namespace platform
