// Key presses on Win32: the console's input events, one at a time (ReadConsoleInputA), or the
// bytes of standard input when it is a pipe or a file and not a console.
#include "frontend/platform/console.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace program {
namespace {

// A console whose reads keep failing is given up after this many failures in a row, so that a
// broken console ends the program instead of keeping it busy for ever.
constexpr int kFailedReadLimit = 1000;

// Ctrl-C or Ctrl-Break while keys are read: the program ends as the console's default handling
// ends it on Windows, with STATUS_CONTROL_C_EXIT. (Wine's default handling ends it with 0,
// which would read as success.) Nothing has been staged or extracted at this point.
BOOL WINAPI EndOnControl(DWORD type) {
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
    std::fflush(stdout);
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return TRUE;
}

}  // namespace

struct KeyInput::State {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool console = false;
    int failedReads = 0;
};

KeyInput::KeyInput() : state_(new State) {
    ::SetConsoleCtrlHandler(EndOnControl, TRUE);
    state_->handle = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode;
    state_->console =
        state_->handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(state_->handle, &mode) != 0;
}

KeyInput::~KeyInput() {
    ::SetConsoleCtrlHandler(EndOnControl, FALSE);
    delete state_;
}

bool KeyInput::Valid() const {
    return state_->handle != INVALID_HANDLE_VALUE;
}

int KeyInput::Next() {
    if (!Valid()) return kEndOfInput;
    if (!state_->console) {
        // A pipe or a file: each byte is a key press; the end of the data (or a broken pipe)
        // means no answer can come.
        char byte;
        DWORD got = 0;
        if (!::ReadFile(state_->handle, &byte, 1, &got, nullptr) || got != 1) return kEndOfInput;
        return static_cast<unsigned char>(byte);
    }
    INPUT_RECORD record;
    DWORD got = 0;
    if (!::ReadConsoleInputA(state_->handle, &record, 1, &got)) {
        return ++state_->failedReads >= kFailedReadLimit ? kEndOfInput : kNoKey;
    }
    state_->failedReads = 0;
    if (got != 1 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) {
        return kNoKey;
    }
    return static_cast<unsigned char>(record.Event.KeyEvent.uChar.AsciiChar);
}

bool OemToConsole(const char* oem, char* out, size_t capacity) {
    // The console shows the OEM code page: the stored bytes are printed as they are.
    size_t length = std::strlen(oem);
    if (length >= capacity) return false;
    std::memcpy(out, oem, length + 1);
    return true;
}

std::string ShownPath(std::string path) {
    return path;
}

}  // namespace program
