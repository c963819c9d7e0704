// zkarc's create command (the reading commands: tools/zkarc/read_commands.h). It prints what it
// does on standard output and the reason of a failure on standard error, and answers the
// process's exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codec/encoder.h"
#include "tools/zkarc/exit_status.h"

struct CreateOptions {
    std::string archive;
    std::vector<std::string> inputs;
    int32_t tableSize = kAutoTableSize;  // chosen from the input unless given
    uint64_t volumeSize = 0;             // 0: one file
    std::string comment;                 // UTF-8, given to every entry
    int32_t level = kDefaultLevel;
};

int RunCreate(const CreateOptions& options);
