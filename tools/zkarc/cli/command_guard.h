// The top of every zkarc command: an exception that reaches it ends in a message on standard
// error with its reason and an exit status, never in an abort.
#pragma once

#include <functional>

// Runs the command and answers its exit status; for an exception that escapes it, prints the
// reason and answers kExitOutOfMemory (memory) or kExitFatal (anything else).
int RunGuarded(const std::function<int()>& command);
