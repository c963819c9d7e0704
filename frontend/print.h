// All the update program's output: formatted printing on standard output, in text mode, with
// the message text itself as the format.
#pragma once

void Print(const char* format, ...);
