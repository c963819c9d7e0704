// Single key presses from the standard input, without line buffering and without echo.
//
// On Win32 the keys are the console's input events (ReadConsoleInputA). On POSIX a terminal is
// put into non-canonical mode without echo for the life of a KeyInput, and put back on every
// way out: destruction, normal exit, and SIGINT, SIGTERM, SIGHUP or SIGQUIT (the terminal is
// restored, then the signal takes its default course). On Win32, Ctrl-C and Ctrl-Break end
// the program with STATUS_CONTROL_C_EXIT while a KeyInput lives. When the standard input is not
// a console or terminal (a pipe or a file), its bytes are taken one by one as key presses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace program {

class KeyInput {
  public:
    // What Next reports besides a key press (key presses are 0 to 255).
    static constexpr int kNoKey = -1;       // an event that is no key press; read again
    static constexpr int kEndOfInput = -2;  // no further input can come

    // Takes the standard input. Keys typed before this point are kept and come first.
    KeyInput();
    // Gives the terminal back as it was.
    ~KeyInput();
    KeyInput(const KeyInput&) = delete;
    KeyInput& operator=(const KeyInput&) = delete;

    // false when there is no usable standard input handle at all.
    bool Valid() const;

    // Waits for the next input event: the 8-bit character of a key going down (0 for a key
    // that gives no character, such as Shift or an arrow key), kNoKey for any other event
    // (a key release, the mouse, focus, a failed read worth retrying), or kEndOfInput at the
    // end of a pipe or file, after a hang-up, or when reading keeps failing.
    int Next();

  private:
    struct State;
    State* state_;
};

// Turns a stored name (code page 437) into text for the console: on Win32 the bytes as they
// are (the console shows the OEM code page), on POSIX UTF-8 (platform::OemToSystem). false
// when it does not fit into capacity bytes.
bool OemToConsole(const char* oem, char* out, size_t capacity);

// A path in the system's form (backslashes) as the platform's own tools show it: on Win32 as
// it is, on POSIX with '/' between its components.
std::string ShownPath(std::string path);

}  // namespace program
