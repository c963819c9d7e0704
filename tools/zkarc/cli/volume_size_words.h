// create's -v is --verbose, as tar's; but "-v SIZE" and "-vSIZE" keep their older meaning of a
// volume size, as 7z's -v has it, so that existing scripts still split their archives. SIZE is
// any word that reads as a size (digits with an optional k, M or G): the rule looks at the words
// only, never at the disk, so "zkarc c a.q -v 10M docs" splits into volumes of 10 MiB whether
// or not a file named 10M exists. A file with such a name is given after -v as ./10M, or with
// --verbose.
#pragma once

#include <string>
#include <vector>

// The command line (without the program's name) with create's "-v SIZE" and "-vSIZE" written
// as "--volume-size=SIZE"; any other command line, and every word after "--", as it is.
std::vector<std::string> WithVolumeSizes(const std::vector<std::string>& words);
