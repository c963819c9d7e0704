// The options of each zkarc command, added to the command line with the function that runs the
// command: create, list, test, extract and sfx.
#pragma once

#include "tools/zkarc/cli/command_table.h"
#include "tools/zkarc/cli/packing_options.h"
#include "tools/zkarc/create/create_command.h"
#include "tools/zkarc/read/read_commands.h"
#include "tools/zkarc/sfx/sfx_command.h"

// create: the archive, the packing options it shares with sfx, and its own.
void AddCreateCommand(CommandTable& commands, CreateOptions& create, PackingOptions& packing);
// list, test and extract share their options.
void AddListCommand(CommandTable& commands, ReadOptions& read);
void AddTestCommand(CommandTable& commands, ReadOptions& read);
void AddExtractCommand(CommandTable& commands, ReadOptions& read);
// sfx: the output, the stub, the packing options and the texts that replace messages.
void AddSfxCommand(CommandTable& commands, SfxOptions& sfx, PackingOptions& packing);
