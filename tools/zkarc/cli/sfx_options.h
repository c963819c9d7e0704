// zkarc sfx's own options: the stub, the output's replacement, the product check, and the texts
// that replace the stub's messages (the packing options it shares with create are added by
// PackingOptions).
#pragma once

#include <CLI/CLI.hpp>

#include "tools/zkarc/sfx/sfx_command.h"

// Adds the options before the packing options (--stub, -f, the product check).
void AddSfxIdentityOptions(CLI::App* command, SfxOptions& sfx);
// Adds the texts' options after them, and the help's footer.
void AddSfxTextOptions(CLI::App* command, SfxOptions& sfx);
