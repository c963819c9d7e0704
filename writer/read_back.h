// The check after writing an archive: decode what was written and compare it with what went in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "writer/writer.h"

// A 64-bit digest of an entry's bytes (FNV-1a), fed piece by piece.
class EntryDigest {
  public:
    void Add(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) value_ = (value_ ^ bytes[i]) * kPrime;
    }
    uint64_t value() const { return value_; }

  private:
    static constexpr uint64_t kPrime = 0x100000001B3ull;
    uint64_t value_ = 0xCBF29CE484222325ull;
};

// Decodes the archive whose first volume is path (system form; later volumes named from it as
// the reader names them): passes over the headerSize bytes of header and directory, then
// decodes each record's entry with the table size and compares the digest of its bytes with
// digests. false, with the entry and the reason in *error, at the first difference or failure.
bool ReadBack(const std::string& path, uint64_t headerSize, int32_t tableSize,
              const std::vector<ArchiveRecord>& records, const std::vector<uint64_t>& digests,
              std::string* error);
