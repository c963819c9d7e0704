// The console of a command-line program on POSIX: a terminal is what isatty says; lines are read
// byte by byte, so that nothing beyond the line is taken from standard input.
#include "platform/terminal.h"

#include <unistd.h>

#include <cerrno>

#include "platform/interrupt.h"

namespace platform {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

bool ReadLine(std::string* line) {
    line->clear();
    for (;;) {
        char c = 0;
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR && !Interrupted()) continue;
        if (got <= 0) return false;
        if (c == '\n') return true;
        if (c != '\r') line->push_back(c);
    }
}

void PrepareOutput() {}

void SetBinaryMode(std::FILE*) {}

}  // namespace platform
