// The files zkarc create puts into an archive, and their stored names.
//
// A relative path inside the current directory is stored as given ("docs" stores
// "docs\README.TXT", "TEMPLATE/LETTER.TPL" stores "TEMPLATE\LETTER.TPL"); an absolute path is
// stored without its root, as tar stores it ("/data/docs" stores "data\docs\README.TXT", and
// "C:\data" on Windows "data\..."), so that "/a/etc" and "/b/etc" stay apart; a relative path
// that leaves the current directory ("../docs") is stored from its last component on, and "."
// stores the contents of the current directory. With a directory given (tar's -C), relative
// paths are read from below it and named as from inside it. Directories are walked recursively
// in name order.
//
// What cannot be stored is skipped with a reason, and the rest goes on: an input that does not
// exist, a file that cannot be read, a name that code page 437 cannot hold or that extraction
// would refuse, a name stored twice, a file larger than the format allows, a special file
// (device, pipe, socket), a symbolic link unless links are followed, a directory that cannot be
// read, and an empty directory (the format has no directory records). The files that the run
// itself writes (the archive, its volumes, its temporary file) are left out with a note of
// their own; what the caller excludes is left out without a word.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "tools/zkarc/create/stored_dates.h"
#include "writer/writer.h"

struct InputFile {
    std::filesystem::path source;
    std::string storedName;  // backslashes, code page 437
    uint64_t size = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
};

// A file the run writes, known by its identity whatever name reaches it, and what it is ("the
// archive being written").
struct RunOutput {
    platform::FileIdentity identity;
    std::string what;
};

struct CollectOptions {
    std::vector<RunOutput> outputs;  // never stored
    bool followLinks = false;        // store what a symbolic link points to
    // Whether a name is excluded (its stored form, relative, UTF-8, backslashes); an excluded
    // directory is not walked.
    std::function<bool(const std::string& name)> excluded;
    // Told every file or input that is left out (as the user gave or found it, UTF-8) and why.
    std::function<void(const std::string& path, const std::string& reason)> skipped;
    // Told every file found that the run writes itself, and what it is.
    std::function<void(const std::string& path, const std::string& what)> isOutput;
    // Told every file whose date the format cannot hold, and the date stored instead.
    std::function<void(const std::string& path, const std::string& note)> dateClamped;
    DateRule dates;  // local time, or clamped and UTC for a reproducible build
    // Where relative inputs are read from (empty: the current directory).
    std::filesystem::path directory;
    // Told once, at the first absolute input, that its root is not stored.
    std::function<void()> rootRemoved;
};

// Collects the files of every input in order, each with its size and its last-write time as
// DOS date and time (local time; before 1980: 1 January 1980 00:00:00; after 2107: 31 December
// 2107 23:59:58; odd seconds rounded down).
std::vector<InputFile> CollectInputs(const std::vector<std::string>& inputs,
                                     const CollectOptions& options);

// The part of an input's path that the stored names of its files start with: "docs" for
// "docs/" or "./docs", "data/docs" for "/data/docs", "docs" for "../docs", empty for ".".
std::filesystem::path StoredPartOf(const std::string& input);

// The DOS date and time of a file time (local time, or as the rule converts it), clamped into
// the format's range; *clamped tells whether it had to be.
void DosDateTime(std::filesystem::file_time_type when, uint16_t* dosDate, uint16_t* dosTime,
                 bool* clamped, const DateRule& rule = {});
