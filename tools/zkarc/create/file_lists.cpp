/*
 * Expands @FILE arguments and -T lists into input names by reading each list a byte at a time. A
 * list that cannot be opened or read stops the whole expansion, with an error naming it.
 */
#include "tools/zkarc/create/file_lists.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <system_error>

namespace {

// Lets unique_ptr close an opened list; standard input is never wrapped in it, so it stays open.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Appends the names listed in the file at path ("-": standard input) to *names: one a line, or
// with nulSeparated one before each NUL byte (the last one may lack it).
bool ReadList(const std::string& path, bool nulSeparated, std::vector<std::string>* names,
              std::string* error) {
    const bool fromStdin = path == "-";
    std::unique_ptr<std::FILE, FileCloser> opened(fromStdin ? nullptr
                                                            : std::fopen(path.c_str(), "rb"));
    std::FILE* file = fromStdin ? stdin : opened.get();
    const std::string shown = fromStdin ? "standard input" : path;
    if (file == nullptr) {
        *error =
            "cannot read the file list " + shown + ": " + std::generic_category().message(errno);
        return false;
    }
    const int end = nulSeparated ? '\0' : '\n';
    std::string line;
    for (int c = std::fgetc(file);; c = std::fgetc(file)) {
        // EOF flushes the pending name too, so a last name without its newline or NUL is kept.
        // Empty names are dropped, so blank lines and doubled separators add nothing.
        if (c == end || c == EOF) {
            // The carriage return is trimmed only in line mode; with NUL separation it belongs to
            // the name.
            if (!nulSeparated && !line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) names->push_back(line);
            line.clear();
            if (c == EOF) break;
        } else {
            line.push_back(static_cast<char>(c));
        }
    }
    // A read error also ends the loop as EOF, so names read before it have already been appended.
    if (std::ferror(file)) {
        *error =
            "cannot read the file list " + shown + ": " + std::generic_category().message(errno);
        return false;
    }
    return true;
}

}  // namespace

bool ExpandFileLists(const std::vector<std::string>& paths, const std::vector<std::string>& lists,
                     bool nulSeparated, std::vector<std::string>* inputs, std::string* error) {
    for (const std::string& path : paths) {
        // A lone "@" is an ordinary path, and @FILE lists are read line by line whatever
        // nulSeparated says.
        if (path.size() > 1 && path[0] == '@') {
            if (!ReadList(path.substr(1), false, inputs, error)) return false;
        } else {
            inputs->push_back(path);
        }
    }
    for (const std::string& list : lists) {
        if (!ReadList(list, nulSeparated, inputs, error)) return false;
    }
    return true;
}
