// The resource tree of a PE image: three levels of directories (type, name, language) leading
// to data entries, read into a flat list and serialized from one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "pe/resource.h"

namespace pe {

// Reads the tree whose root directory lies at rootRva. false with a reason when a directory,
// name or data entry lies outside the image's bytes or the tree is too large.
bool ParseTree(const Image& image, uint32_t rootRva, std::vector<Resource>* resources,
               std::string* error);

// The bytes of a resource section holding resources, to be loaded at sectionRva: directories,
// names, data entries, then the data, each resource's data aligned to 8 bytes. The data of a
// streamed resource (streamedSize not 0) is not among them: its data entry names the place
// right after the bytes answered, where its streamedSize bytes belong.
std::vector<uint8_t> SerializeTree(const std::vector<Resource>& resources, uint32_t sectionRva);

}  // namespace pe
