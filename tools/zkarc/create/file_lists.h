// Inputs named in files, for create and sfx: "@FILE" among the paths, as 7z's list files, and
// -T FILE (--files-from), as tar's, where FILE "-" is standard input. A list holds one name a
// line (UTF-8); a carriage return at the end of a line is dropped, empty lines are passed over,
// and every other character belongs to the name, spaces included. With --null (tar's, for the
// output of find -print0), the -T lists hold names that each end with a NUL byte instead, so
// that a name may hold any character, a newline included.
#pragma once

#include <string>
#include <vector>

// The paths as given with each "@FILE" replaced by the names FILE lists, then the names of each
// list in lists, in order (NUL-separated when nulSeparated). false, with a message that names
// the list and gives the system's reason, when a list cannot be read.
bool ExpandFileLists(const std::vector<std::string>& paths, const std::vector<std::string>& lists,
                     bool nulSeparated, std::vector<std::string>* inputs, std::string* error);
