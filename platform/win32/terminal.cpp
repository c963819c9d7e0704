// The console of a command-line program on Win32: a terminal is a console (a handle with a
// console mode); UTF-8 output switches the console's output code page.
#include "platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/interrupt.h"

namespace platform {
namespace {

HANDLE HandleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    if (!::_isatty(::_fileno(stream))) return false;
    DWORD mode = 0;  // _isatty is true for any character device (NUL too); a console has a mode
    return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

bool ReadLine(std::string* line) {
    line->clear();
    for (;;) {
        const int c = std::fgetc(stdin);
        if (c == EOF || Interrupted()) return false;
        if (c == '\n') return true;
        if (c != '\r') line->push_back(static_cast<char>(c));
    }
}

void PrepareOutput() {
    if (IsTerminal(stdout)) ::SetConsoleOutputCP(CP_UTF8);
}

void SetBinaryMode(std::FILE* stream) {
    ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace platform
