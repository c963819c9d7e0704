#include "platform/temporary_directory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {
namespace {

// The variable the directory comes from, in the order the C++ library reads them, or "" for
// the system's default.
std::string SourceVariable() {
#ifdef _WIN32
    const char* names[] = {"TMP", "TEMP"};
#else
    const char* names[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
#endif
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return name;
    }
    return "";
}

}  // namespace

bool FindTemporaryDirectory(std::string* directory, std::string* error) {
    std::error_code failure;
    const fs::path found = fs::temp_directory_path(failure);
    if (!failure && !found.empty()) {
        std::string path = found.string();
        for (char& c : path) {
            if (c == '/') c = '\\';
        }
        while (path.size() > 1 && path.back() == '\\') path.pop_back();
        *directory = path;
        return true;
    }
    const std::string variable = SourceVariable();
    const char* value = variable.empty() ? nullptr : std::getenv(variable.c_str());
    // The library's reason for a name that leads nowhere is "not a directory"; the directory's
    // own state says more.
    std::error_code state;
    const fs::file_status status = value != nullptr ? fs::status(value, state) : fs::file_status();
    std::string reason = failure.message();
    if (value != nullptr && status.type() == fs::file_type::not_found) {
        reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
    } else if (state) {
        reason = state.message();
    }
    if (value == nullptr) {
        *error = "cannot find a temporary directory: " + reason;
    } else {
        *error = "cannot use the temporary directory " + std::string(value) + " (from " + variable +
                 "): " + reason + "; set " + variable + " to a directory that you can write to";
    }
    return false;
}

}  // namespace platform
