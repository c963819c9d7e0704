#include "input/paths.h"

#include <cstring>

#include "platform/platform.h"

namespace {

char* Next(char* position) {
    return const_cast<char*>(platform::CharNext(position));
}
char* Prev(char* start, char* position) {
    return const_cast<char*>(platform::CharPrev(start, position));
}

}  // namespace

int EnsureDirectory(const char* path) {
    using platform::MakeDirectoryResult;
    const MakeDirectoryResult result = platform::MakeDirectory(path);
    if (result == MakeDirectoryResult::Made) return 1;
    // An existing directory shows up as "exists", or as "access denied" where the platform
    // refuses to make something that is already there (a drive's root).
    if ((result == MakeDirectoryResult::AccessDenied ||
         result == MakeDirectoryResult::AlreadyExists) &&
        platform::IsDirectory(path)) {
        return 1;
    }
    return 0;
}

int MakePath(char* path) {
    return MakePath(path, EnsureDirectory);
}

int MakePath(char* path, int (*ensure)(const char* path)) {
    char* second = Next(path);
    if (ensure(path)) return 1;

    char* scan;
    if (*second == ':') {
        if (second[1] == '\0') return 1;  // a bare drive such as "X:"
        scan = second + 2;                // past the colon and the root backslash after it
    } else {
        scan = second;  // the first character is never a separator for the walk
    }

    for (;;) {
        while (*scan != '\0' && *scan != '\\') scan = Next(scan);
        bool atEnd = *scan == '\0';
        *scan = '\0';
        ensure(path);  // a prefix that cannot be made shows in the final attempt
        if (atEnd) break;
        *scan = '\\';
        ++scan;
    }
    return ensure(path);
}

char* DirectoryPart(char* destination, const char* path) {
    std::memmove(destination, path, std::strlen(path) + 1);
    size_t length = std::strlen(destination);
    if (length == 0) return destination;

    char* position = destination + length - 1;  // the last byte
    while (position > destination) {
        if (*position == ':') return destination;
        if (*position == '\\') {
            if (*Prev(destination, position) == ':') {
                position[1] = '\0';  // the root of a drive keeps its backslash
            } else {
                *position = '\0';
            }
            return destination;
        }
        *position = '\0';
        position = Prev(destination, position);
    }
    *destination = '\0';
    return destination;
}

const char* FileNamePart(const char* path) {
    const char* result = path;
    for (const char* p = path; *p != '\0' && *p != ' '; p = platform::CharNext(p)) {
        if (*p == '\\' || *p == ':') result = p + 1;
    }
    return result;
}

char* FileNamePart(char* path) {
    return const_cast<char*>(FileNamePart(static_cast<const char*>(path)));
}

const char* ExtensionPart(const char* path) {
    const char* p = FileNamePart(path);
    for (; *p != '\0'; p = platform::CharNext(p)) {
        if (*p == '.') return p + 1;
    }
    return p;
}

char* ExtensionPart(char* path) {
    return const_cast<char*>(ExtensionPart(static_cast<const char*>(path)));
}
