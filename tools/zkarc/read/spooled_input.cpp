/*
 * Copies all of standard input, in binary mode, into a private temporary file and closes it for
 * reading, so the archive reader can open the copy by path. Fill must succeed before path is used;
 * it stops at the first failed read or write and leaves the reason in *error.
 */
#include "tools/zkarc/read/spooled_input.h"

#include <cstdio>
#include <vector>

#include "platform/system_error.h"
#include "platform/temporary_directory.h"
#include "platform/terminal.h"
#include "tools/zkarc/create/user_paths.h"

namespace {

constexpr size_t kCopyBlock = 1 << 16;

}  // namespace

bool SpooledInput::Fill(std::string* error) {
    std::string directory;
    if (!platform::FindTemporaryDirectory(&directory, error)) return false;
    if (!staged_.Create(directory.c_str(), "stdin.q")) {
        *error = "cannot make a temporary copy of standard input in " + DisplayPath(directory) +
                 ": " + platform::SystemErrorText(platform::LastSystemError());
        return false;
    }
    platform::SetBinaryMode(stdin);
    std::vector<char> block(kCopyBlock);
    for (;;) {
        const size_t got = std::fread(block.data(), 1, block.size(), stdin);
        if (got > 0 &&
            platform::WriteFile(staged_.file(), block.data(), static_cast<uint32_t>(got)) !=
                static_cast<int32_t>(got)) {
            const std::string reason = platform::SystemErrorText(platform::LastSystemError());
            *error = "cannot make a temporary copy of standard input in " + DisplayPath(directory) +
                     ": " + (reason.empty() ? "write failed" : reason);
            return false;
        }
        // A short read means end of input or an error, and ferror tells the two apart. A full
        // 65536-byte block always loops again, so input whose length is an exact multiple of the
        // block ends with a zero-byte read.
        if (got < block.size()) {
            if (std::ferror(stdin)) {
                *error = "cannot read standard input: " +
                         platform::SystemErrorText(platform::LastSystemError());
                return false;
            }
            break;
        }
    }
    staged_.CloseForReading();
    return true;
}
