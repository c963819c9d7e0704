// zkarc create: streams the files into an archive, checks what it wrote, and skips (with a
// warning) what it cannot store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/encode/encoder.h"
#include "tools/zkarc/exit_status.h"

struct CreateOptions {
    std::string archive;                 // "-": standard output (one volume)
    std::vector<std::string> inputs;     // "@FILE": the names FILE lists
    std::vector<std::string> fileLists;  // -T: files listing further inputs ("-": standard input)
    std::vector<std::string> excludes;   // --exclude: wildcard patterns (tools/zkarc/exclusion.h)
    int32_t tableSize = kAutoTableSize;  // chosen from the input unless given
    uint64_t volumeSize = 0;             // 0: one file
    std::string comment;                 // UTF-8, given to every entry
    int32_t level = kDefaultLevel;
    bool force = false;        // replace an existing file that is not an archive
    bool dereference = false;  // store what symbolic links point to
    bool verbose = false;      // a line per file as it is coded
    bool readBack = true;      // decode what was written and compare it with the input
    // Told the input bytes coded so far and their total, as the work goes on (a progress line).
    std::function<void(uint64_t done, uint64_t total)> progress;
    // When set, the archive is written to spool->path instead (one volume, in a private
    // temporary directory of the caller's), read back as usual and left there for the caller,
    // which reports it: no summary line, and archive names the file the caller makes from it.
    struct Spool* spool = nullptr;
    // Further paths the walk leaves out (sfx's output and its temporary file).
    std::vector<std::filesystem::path> alsoSkip;
};

// An archive that create writes for a caller that makes something else of it (zkarc sfx).
struct Spool {
    std::string path;    // where it goes, in the form the user gives paths
    size_t entries = 0;  // told by create: the entries stored
    uint64_t bytes = 0;  // and the archive's size
};

// Answers kExitOk, kExitWarnings when files were skipped (or changed while read), kExitUsage,
// kExitFatal or kExitInterrupted.
int RunCreate(const CreateOptions& options);

// A volume size as typed: bytes, or a number with the suffix k, M or G (powers of 1024, either
// case). false for anything else or a size that does not fit.
bool ParseVolumeSize(const std::string& text, uint64_t* size);
