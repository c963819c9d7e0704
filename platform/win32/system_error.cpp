// The reason of a failed call on Win32: GetLastError(), and the system's message text for it in
// the user's language.
#include "platform/system_error.h"

#include <windows.h>

namespace platform {

int LastSystemError() {
    return static_cast<int>(::GetLastError());
}

void ClearSystemError() {
    ::SetLastError(0);
}

std::string SystemErrorText(int code) {
    if (code == 0) return {};
    char text[512] = {};
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                         static_cast<DWORD>(code), 0, text, sizeof text, nullptr);
    std::string result(text, length);
    // The system's texts end with a full stop and a line end, which a message adds itself.
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                               result.back() == ' ' || result.back() == '.')) {
        result.pop_back();
    }
    if (result.empty()) result = "system error " + std::to_string(code);
    return result;
}

std::string LastSystemErrorText() {
    return SystemErrorText(LastSystemError());
}

}  // namespace platform
