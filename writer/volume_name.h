// How the volumes of an archive are named and numbered when it is split.
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint64_t kMinVolumeSize = 3;       // a number and at least one byte
inline constexpr int32_t kMaxVolumeNumber = 65535;  // volume numbers are 16-bit

// The name of the volume after previous (system form, backslashes): its extension part is
// replaced by number with at least three digits ("A.Q" -> "A.002"; "A" -> "A.002";
// "A." -> "A..002"), exactly as the reader derives it.
std::string NextVolumeName(const std::string& previous, int32_t number);
