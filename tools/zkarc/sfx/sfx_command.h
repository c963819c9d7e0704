// zkarc sfx: an update program from a stub (an update program of either build) and files, with
// the texts of the stub's message table that name and check the product, and any other, replaced
// by the vendor's.
#pragma once

#include <string>

#include "tools/zkarc/create/pack.h"
#include "tools/zkarc/sfx/sfx_texts.h"

struct SfxOptions {
    // How the files are packed, as create packs them (-v: a line per file as it is coded).
    PackOptions packing;
    std::string output;
    std::string stub;
    bool force = false;  // replace an existing file that is not an update program
    SfxTextOptions texts;
    // --since: the previous release as installed. Only the files that are new or differ from
    // its files are packed, and what it has that the inputs lack is removed (empty: a whole
    // release).
    std::string since;
};

// Makes the update program: the texts checked (a usage error, kExitUsage, when one is wrong or
// the identity is not whole), the output's temporary file created, the files packed as create
// packs them into a private temporary file and read back, the program written piece by piece
// (Windows: the archive as a resource of its resource section; POSIX: in its payload section),
// read back and renamed over the output; then its identity printed, and with --since the
// files left out as unchanged and what the update removes. Answers create's exit
// status (kExitWarnings when files were skipped), or the failure's.
int RunSfx(const SfxOptions& options);
