// Where an extracted entry goes: the destination joined with (part of) its stored name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// A path below the destination (system code page, backslashes between its components, never
// empty, never leaving the destination), and where its last component, the target's name,
// starts. The components before it are the directories that hold the target.
struct OutputPath {
    std::string relative;
    size_t leaf = 0;

    const char* leafName() const { return relative.c_str() + leaf; }
    // The directories above the target, each followed by its backslash ("" for none).
    std::string_view directories() const { return std::string_view(relative).substr(0, leaf); }
};

// The output path of a stored name (OEM code page, with its stored length, so that a NUL byte
// inside it shows) below destination, as extraction writes it: the name's part from
// AppendedNamePart checked by IsSafeStoredName (output/safe_names.h), joined to the
// destination within kOutputPathCapacity bytes both as stored and converted to the system code
// page. false when the name is refused or the path does not fit.
bool MakeOutputPath(const char* destination, std::string_view storedName, int32_t useStoredPath,
                    OutputPath* out);
// An output path from its text below the destination (as a journal keeps it): the leaf is what
// follows the last backslash, found character by character.
OutputPath SplitOutputPath(std::string relative);
