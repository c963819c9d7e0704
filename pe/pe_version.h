// Reading version information straight from the bytes of a Windows program file (PE image),
// for the build that has no GetFileVersionInfoA. Every offset is checked against the buffer:
// any bytes at all may be given, and the answer is then simply false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pe {

// Program files larger than this are not examined (the version check reads the whole file).
inline constexpr uint64_t kMaxProgramFileSize = 64ull << 20;

// Finds the version resource of a PE image: resource type RT_VERSION (16), its first name, its
// first language. true with *resource set to the resource's bytes inside file; false when the
// bytes are no PE image or carry no such resource.
bool FindVersionResource(std::span<const uint8_t> file, std::span<const uint8_t>* resource);

// Looks a query path such as "\StringFileInfo\040904E4\ProductName" up in a version block
// (VS_VERSIONINFO): from the root, each component selects the first child whose key matches it
// without regard to ASCII case. true with the final node's value read as text: UTF-16 up to
// its first zero character (empty when the node declares no value), converted to UTF-8;
// false when a component is not found or the path names the root.
bool QueryVersionText(std::span<const uint8_t> block, const char* path, std::string* value);

// The keys of the string blocks under \StringFileInfo of a version block, in their order
// ("040904B0": language and code page in hex).
std::vector<std::string> VersionStringBlocks(std::span<const uint8_t> block);
// The translations that \VarFileInfo\Translation lists, in their order, each as the key of its
// string block ("040904B0" for language 0x0409 and code page 1200); none when it is missing.
std::vector<std::string> VersionTranslations(std::span<const uint8_t> block);

}  // namespace pe
