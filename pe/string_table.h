// The STRINGTABLE resources of a program: blocks of sixteen counted UTF-16 strings, block n
// holding the strings with ids 16 * (n - 1) to 16 * n - 1.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "pe/resource.h"

namespace pe {

// Every non-empty string of the string tables among resources, by id (the first language of
// each block).
std::map<uint32_t, std::u16string> ReadStrings(const std::vector<Resource>& resources);

// Sets string id to text in every language's block that holds it (one made, in language,
// when there is none).
void SetString(std::vector<Resource>* resources, uint32_t id, const std::u16string& text,
               uint32_t language);

}  // namespace pe
