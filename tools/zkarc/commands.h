// zkarc's commands that read archives (create is in create_command.h). Each prints what it
// does on standard output and the reason of a failure on standard error, and answers the
// process's exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zkarc/exit_status.h"

// Name, size, date and time, and comment of every entry.
int RunList(const std::string& archive);
// Decodes every entry and checks its checksum; writes nothing.
int RunTest(const std::string& archive);
// Extracts every entry, with its stored directories, below destination. With allOrNothing,
// nothing is replaced unless every entry decodes and checks (archive/transaction.h); what a
// killed run of that kind left in destination is undone first.
int RunExtract(const std::string& archive, const std::string& destination,
               bool allOrNothing = false);
