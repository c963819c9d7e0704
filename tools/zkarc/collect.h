// The files zkarc create puts into an archive, and their stored names.
//
// A relative path inside the current directory is stored as given ("docs" stores
// "docs\README.TXT", "TEMPLATE/LETTER.TPL" stores "TEMPLATE\LETTER.TPL"); any other path is
// stored from its last component on ("/data/docs" stores "docs\README.TXT"), and "." stores
// the contents of the current directory. Directories are walked recursively in name order;
// empty directories leave no trace, as the format has no directory records.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/writer.h"

struct InputFile {
    std::filesystem::path source;
    std::string storedName;  // backslashes, code page 437
};

// Collects the files of every input, leaving out the file skip (the archive being written).
// false, with the reason in *error, for an input that does not exist, a name that code page
// 437 cannot hold or that extraction would refuse, or a name stored twice.
bool CollectInputs(const std::vector<std::string>& inputs, const std::filesystem::path& skip,
                   std::vector<InputFile>* files, std::string* error);

// Reads a file into a writer entry, with its last-write time as DOS date and time in local
// time (before 1980: 1 January 1980; after 2107: the last moment of 2107).
bool LoadEntry(const InputFile& file, const std::string& comment, ArchiveWriterEntry* entry,
               std::string* error);
