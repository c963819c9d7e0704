// The check of the temporary directory, common to both builds; the name comes from the
// build's own TemporaryDirectoryPath.
#include "platform/temporary_directory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace platform {

bool FindTemporaryDirectory(std::string* directory, std::string* error) {
    std::string variable;
    const std::string path = TemporaryDirectoryPath(&variable);
    // The variable's own text names the directory in messages, as the user wrote it.
    const char* value = variable.empty() ? nullptr : std::getenv(variable.c_str());
    std::string native = path;
#ifndef _WIN32
    for (char& c : native) {
        if (c == '\\') c = '/';
    }
#endif
    std::error_code state;
    const fs::file_status status =
        path.empty() ? fs::file_status() : fs::status(fs::path(native), state);
    if (!path.empty() && fs::is_directory(status)) {
        *directory = path;
        return true;
    }
    std::string reason;
    if (path.empty() || status.type() == fs::file_type::not_found) {
        reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
    } else if (state) {
        reason = state.message();
    } else {
        reason = std::make_error_code(std::errc::not_a_directory).message();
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
