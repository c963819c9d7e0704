// The archive writer: the header, the directory and the coded stream of a list of entries,
// written to one file or split into volumes that the reader joins again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/encode/levels.h"
#include "writer/volume_name.h"

struct ArchiveWriterEntry {
    std::string name;     // stored name: backslashes, OEM code page (437)
    std::string comment;  // OEM code page
    std::vector<uint8_t> data;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
    bool longLengthForm = false;  // write both text lengths in the two-byte form
};

// A directory record without its data: what the header and directory need of an entry.
struct ArchiveRecord {
    std::string name;     // stored name: backslashes, OEM code page (437)
    std::string comment;  // OEM code page
    uint64_t size = 0;
    uint16_t dosDate = 0;
    uint16_t dosTime = 0;
    bool longLengthForm = false;
};

struct ArchiveOptions {
    uint8_t majorVersion = 0;
    uint8_t minorVersion = 97;
    uint8_t flags = 0;
    // Window of 2^tableSize bytes; negative: the smallest window that holds all the entries
    // together (at most 2^21 bytes).
    int32_t tableSize = 20;
    int32_t level = kDefaultLevel;  // kFastestLevel to kBestLevel (codec/encode/levels.h)
    uint64_t volumeSize = 0;        // bytes per volume file; 0: one file
};

inline constexpr size_t kMaxTextLength = 32767;
inline constexpr size_t kMaxEntries = 65535;
inline constexpr size_t kMaxEntrySize = 0x7FFFFFFF;  // the decoder counts sizes in 31 bits

// The header and the directory, the bytes before the coded stream. Texts shorter than 128
// bytes get the one-byte length unless the entry asks for the long form. false, with a
// reason in *error, for more than 65535 entries, a text longer than 32767 bytes, or an entry
// of 2^31 bytes or more.
bool BuildHeaderAndDirectory(const std::vector<ArchiveWriterEntry>& entries,
                             const ArchiveOptions& options, std::vector<uint8_t>* out,
                             std::string* error);
// The same from records, for entries whose data is read while they are coded (the table size
// must be the one the encoder will use).
bool BuildHeaderAndDirectory(const std::vector<ArchiveRecord>& records,
                             const ArchiveOptions& options, std::vector<uint8_t>* out,
                             std::string* error);

// The whole archive sequence: header, directory, then the entries' data as one solid coded
// stream; the header holds the table size used. Fails as BuildHeaderAndDirectory does, and for
// a table size above 30.
bool BuildArchive(const std::vector<ArchiveWriterEntry>& entries, const ArchiveOptions& options,
                  std::vector<uint8_t>* out, std::string* error);

// Writes the sequence to path (system form, backslashes), replacing what is there. With a
// volumeSize other than 0 the sequence is split into volumes of at most volumeSize bytes: the
// first is path itself, each further one is named by NextVolumeName and starts with its
// 16-bit little-endian number followed by at least one byte of the sequence. The names
// written are appended to *written when given. false, with a reason in *error and the volumes
// written so far removed, on failure.
bool WriteArchiveVolumes(const std::string& path, std::span<const uint8_t> bytes,
                         uint64_t volumeSize, std::string* error,
                         std::vector<std::string>* written = nullptr);

// DOS date and time words (local time): year 1980 to 2107, seconds rounded down to even.
uint16_t DosDate(int year, int month, int day);
uint16_t DosTime(int hour, int minute, int second);
