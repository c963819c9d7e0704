// The reason of a failed call on POSIX: errno, and strerror's text for it.
#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

int LastSystemError() {
    return errno;
}

void ClearSystemError() {
    errno = 0;
}

std::string SystemErrorText(int code) {
    if (code == 0) return {};
    return std::strerror(code);
}

std::string LastSystemErrorText() {
    return SystemErrorText(LastSystemError());
}

}  // namespace platform
