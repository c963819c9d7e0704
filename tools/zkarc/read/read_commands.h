// zkarc's reading commands: list, test and extract. Each prints what it does on standard output
// (extract -c: the entries' bytes, everything else on standard error), failures and their
// reasons on standard error, and answers the process's exit status.
#pragma once

#include <string>
#include <vector>

#include "tools/zkarc/create/exit_status.h"

struct ReadOptions {
    std::string archive;  // "-": standard input
    std::vector<std::string>
        patterns;  // entries to work on (tools/zkarc/create/selection.h); none: all
    std::string destination = ".";  // extract: below this directory
    bool toStdout = false;          // extract: the entries' bytes to standard output
    bool keepOld = false;           // extract: leave existing files as they are
    bool verbose = false;           // a line for each entry as it is done
    bool storedNames = false;       // list: names as stored (backslashes), not as written
    // extract: replace no file unless every selected entry decodes and checks, under a journal
    // in the destination (install/transaction.h); a killed run of that kind is undone first.
    bool allOrNothing = false;
    // extract --all-or-nothing: the journal of an earlier run is removed unread, not obeyed.
    bool discardJournal = false;
};

// Name, size, date and time, and comment of every selected entry; names with the separator
// that extraction writes ('/' on POSIX) unless storedNames.
int RunList(const ReadOptions& options);
// Decodes the entries up to the last one selected and checks their checksums; writes nothing.
int RunTest(const ReadOptions& options);
// Extracts the selected entries, with their stored directories, below the destination (or to
// standard output); the others before the last one selected are decoded and dropped.
int RunExtract(const ReadOptions& options);
