// Paths between the user and the archive layer, which separates directories with backslashes.
#pragma once

#include <string>

// A path typed by the user in the archive layer's form: '/' becomes '\' (both builds).
inline std::string ToSystemPath(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

// A path of the archive layer as the user reads it: '/' for '\' on POSIX.
inline std::string DisplayPath(std::string path) {
#ifndef _WIN32
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}
