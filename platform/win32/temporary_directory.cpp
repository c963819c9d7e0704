// The temporary directory on Win32: GetTempPathA, which reads TMP, then TEMP, then falls back
// to the user's profile or the Windows directory.
#include "platform/temporary_directory.h"

#include <windows.h>

#include <cstdlib>

namespace platform {

std::string TemporaryDirectoryPath(std::string* variable) {
    if (variable != nullptr) {
        variable->clear();
        for (const char* name : {"TMP", "TEMP"}) {
            const char* value = std::getenv(name);
            if (value != nullptr && value[0] != '\0') {
                *variable = name;
                break;
            }
        }
    }
    std::string path(MAX_PATH + 1, '\0');
    DWORD length = ::GetTempPathA(static_cast<DWORD>(path.size()), path.data());
    if (length >= path.size()) {
        // The answer was the size needed, terminator included.
        path.assign(length, '\0');
        length = ::GetTempPathA(static_cast<DWORD>(path.size()), path.data());
        if (length >= path.size()) length = 0;
    }
    path.resize(length);
    while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') {
        path.pop_back();
    }
    return path;
}

}  // namespace platform
