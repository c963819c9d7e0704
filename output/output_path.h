// Where an extracted entry goes: the destination joined with (part of) its stored name.
#pragma once

#include <cstddef>
#include <cstdint>

// Output paths, like every path of the archive layer, fit into 512 bytes with their NUL.
inline constexpr size_t kOutputPathCapacity = 512;

// The part of the stored name that is placed below the destination: with useStoredPath other
// than 0 the whole name, without a leading backslash when the destination is not empty; with
// useStoredPath 0 only its file-name part. Points into name.
const char* AppendedNamePart(const char* destination, const char* name, int32_t useStoredPath);

// Writes destination, then a backslash unless the destination ends with one (an empty
// destination gets one too, so the result begins with a backslash), then part into out.
// Returns the offset of part in out, or -1 (out unchanged) when the result would not fit into
// capacity bytes with its NUL.
int32_t JoinOutputPath(const char* destination, const char* part, char* out, size_t capacity);
