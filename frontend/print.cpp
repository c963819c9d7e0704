#include "frontend/print.h"

#include <cstdarg>
#include <cstdio>

void Print(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}
