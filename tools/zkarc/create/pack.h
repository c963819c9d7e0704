// Packing files into an archive, for create and sfx alike: the inputs are collected (file lists
// expanded, exclusions applied, what cannot be stored skipped with a warning), coded as one
// stream into a sink that the caller chooses, and read back from it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "codec/encode/encoder.h"
#include "tools/zkarc/create/collect.h"
#include "tools/zkarc/create/exit_status.h"

// What is packed, and how.
struct PackOptions {
    std::vector<std::string> inputs;     // "@FILE": the names FILE lists
    std::vector<std::string> fileLists;  // -T: files listing further inputs ("-": standard input)
    bool nulSeparated = false;           // --null: the -T lists' names end with NUL bytes
    // -C: the inputs are read from below this directory and named as from inside it (empty:
    // the current directory). The archive's name and the lists are not moved by it.
    std::string directory;
    std::vector<std::string> excludes;   // --exclude: wildcard patterns (exclusion.h)
    int32_t tableSize = kAutoTableSize;  // chosen from the input unless given
    std::string comment;                 // UTF-8, given to every entry
    int32_t level = kDefaultLevel;
    bool dereference = false;  // store what symbolic links point to
    bool verbose = false;      // a line per file as it is coded
    bool readBack = true;      // decode what was written and compare it with the input
    // Told the input bytes coded so far and their total, as the work goes on.
    std::function<void(uint64_t done, uint64_t total)> progress;
    // Chooses, among the files collected from the inputs (the file lists expanded), those that
    // are packed, and may leave none (sfx --since keeps the new and changed ones); false ends
    // the packing with the reason in *error.
    std::function<bool(const std::vector<std::string>& inputs, std::vector<InputFile>* files,
                       std::string* error)>
        choose;
};

// Where the coded archive goes. Pack calls Outputs, Prepare, Write (any number of times),
// Finish, then ReadBackPath and Keep, in that order; each step that fails ends the packing
// with its reason, and the sink then leaves nothing of its own behind.
class PackSink {
  public:
    virtual ~PackSink() = default;

    // The files the sink writes (and any other the caller writes in the same run), which the
    // inputs' walk leaves out with a note.
    virtual std::vector<RunOutput> Outputs() = 0;
    // Before the first byte: the header and directory's size and the input's, for a sink that
    // must find room (the names of later volumes).
    virtual bool Prepare(uint64_t headSize, uint64_t inputSize, std::string* error) = 0;
    virtual bool Write(std::span<const uint8_t> bytes, std::string* error) = 0;
    virtual bool Finish(std::string* error) = 0;
    // The archive as written, to read back (system form); empty when it cannot be read back.
    virtual std::string ReadBackPath() const = 0;
    // The archive is complete (and read back): put it where it belongs.
    virtual bool Keep(std::string* error) = 0;
    // Where the lines about the work go (-v): standard output unless the archive goes there.
    virtual std::FILE* Info() const { return stdout; }
};

// What a packing did.
struct PackResult {
    size_t entries = 0;
    uint64_t bytes = 0;    // written to the sink
    uint64_t skipped = 0;  // inputs left out with a warning
    uint64_t changed = 0;  // files that changed while they were read
    uint64_t clamped = 0;  // dates the format cannot hold
};

// Packs the inputs into sink. Answers kExitOk, kExitWarnings when files were skipped or changed
// while read, kExitUsage (the comment, SOURCE_DATE_EPOCH), kExitFatal or the interrupt's status,
// with the reason printed; *result tells what was stored.
int Pack(const PackOptions& options, PackSink& sink, PackResult* result);

// The options' usage errors (the comment, SOURCE_DATE_EPOCH), for a caller that checks them
// before it creates its output: kExitOk, or kExitUsage with the reason printed.
int CheckPackOptions(const PackOptions& options);
