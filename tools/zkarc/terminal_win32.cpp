#include <io.h>
#include <windows.h>

#include <csignal>

#include "tools/zkarc/terminal.h"

namespace terminal {
namespace {

volatile std::sig_atomic_t interrupted = 0;

BOOL WINAPI OnConsoleControl(DWORD type) {
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) {
        interrupted = 1;
        return TRUE;
    }
    return FALSE;
}

HANDLE HandleOf(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

}  // namespace

bool IsTerminal(std::FILE* stream) {
    if (!_isatty(_fileno(stream))) return false;
    DWORD mode = 0;  // _isatty is true for any character device (NUL too); a console has a mode
    return GetConsoleMode(HandleOf(stream), &mode) != 0;
}

void InstallInterruptHandler() {
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

bool Interrupted() {
    return interrupted != 0;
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
    if (IsTerminal(stdout)) SetConsoleOutputCP(CP_UTF8);
}

}  // namespace terminal
