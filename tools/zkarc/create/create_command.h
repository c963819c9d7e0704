// zkarc create: packs the files into an archive file (or a volume set, or standard output),
// checks what it wrote, and skips (with a warning) what it cannot store.
#pragma once

#include <cstdint>
#include <string>

#include "tools/zkarc/create/exit_status.h"
#include "tools/zkarc/create/pack.h"

struct CreateOptions {
    std::string archive;      // "-": standard output (one volume)
    uint64_t volumeSize = 0;  // 0: one file
    bool force = false;       // replace an existing file that is not an archive
    PackOptions packing;      // what is stored, and how
};

// Answers kExitOk, kExitWarnings when files were skipped (or changed while read), kExitUsage,
// kExitFatal or kExitInterrupted.
int RunCreate(const CreateOptions& options);

// A volume size as typed: bytes, or a number with the suffix k, M or G (powers of 1024, either
// case). false for anything else or a size that does not fit.
bool ParseVolumeSize(const std::string& text, uint64_t* size);
