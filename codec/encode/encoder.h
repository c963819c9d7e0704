// The encoding side of the coded stream: the exact mirror of the decoder.
//
// CodedStreamWriter writes symbols one by one (literals, matches of the three kinds, the
// checksum after each entry); EncodeStream parses whole entries with LZ77 and writes them.
// Both produce a stream that the decoder reads back bit for bit, raw fields included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "codec/common/model.h"
#include "codec/encode/levels.h"

inline constexpr int32_t kAutoTableSize = -1;

struct EncoderOptions {
    // Window of 2^tableSize bytes, 0 to 30. kAutoTableSize (or any negative value) chooses the
    // smallest table size whose window holds all the entries together, at most 21 (2 MiB, the
    // farthest distance the format can express); see TableSizeFor.
    int32_t tableSize = 20;
    // kFastestLevel (1) to kBestLevel, values outside clamped; the rows of kLevels
    // (codec/encode/levels.h), from the fastest to the strongest:
    //   greedy parse over short hash chains (the fastest two),
    //   lazy parse (one position of look-ahead) over hash chains,
    //   optimal parse: per block, the cheapest path of literals and matches under the prices
    //   the adaptive models give at the block's start, over hash chains, then over a
    //   binary-tree match finder searching ever deeper and farther (the strongest pricing each
    //   block twice).
    // The default comes within about 4 percent of kBestLevel in size in under half its time.
    int32_t level = kDefaultLevel;
};

class CodedStreamWriter {
  public:
    explicit CodedStreamWriter(int32_t tableSize);
    ~CodedStreamWriter();
    CodedStreamWriter(const CodedStreamWriter&) = delete;
    CodedStreamWriter& operator=(const CodedStreamWriter&) = delete;

    void Literal(uint8_t byte);
    // length 3 (near model), 4 (middle model) or 5..259 (long kind); the distance must be
    // expressible by that kind for the table size (see DistanceLimitsFor in model.h).
    void Match(uint32_t length, uint32_t distance);
    // Ends an entry: the 16 raw checksum bits at exactly the decoder's bit position.
    void EndEntry(uint16_t checksum);
    // Appends the bytes of the stream completed so far to *out.
    void TakeOutput(std::vector<uint8_t>* out);
    // Finishes the arithmetic code and pads, so that the decoder never fetches past the end;
    // answers the bytes not taken yet.
    std::vector<uint8_t> Finish();
    // The models as the decoder will hold them after the symbols written so far.
    const ModelSet& Models() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// The table size EncodeStream uses for these entries: options.tableSize when it is 0 or more,
// else the smallest t with 2^t >= the total size of the entries (0 for at most one byte), but
// no more than 21. Store it in the archive header.
int32_t TableSizeFor(const std::vector<std::span<const uint8_t>>& entries,
                     const EncoderOptions& options);
// The same for entries of totalSize bytes together.
int32_t TableSizeForTotal(uint64_t totalSize, const EncoderOptions& options);

// Parses and codes every entry in order as one solid stream (matches reach back into earlier
// entries, never past the end of their own entry). The result depends only on the entries and
// the options: every build writes the same bytes. Entries are parsed in segments of about
// 1 GiB, across which matches do not reach. (The decoder takes entry sizes as signed 32-bit
// counts, so an entry must stay below 2 GiB.)
std::vector<uint8_t> EncodeStream(const std::vector<std::span<const uint8_t>>& entries,
                                  const EncoderOptions& options);

// Where EncodeStreamFrom takes the entries' bytes and puts the coded stream.
struct EncodeStreamIo {
    // Fills buffer[0, count) with the next bytes of entry `entry`. Entries are read in order,
    // each exactly its size, in pieces of any length. false stops the encoding.
    std::function<bool(size_t entry, uint8_t* buffer, size_t count)> read;
    // Takes the next piece of the coded stream. false stops the encoding.
    std::function<bool(std::span<const uint8_t> bytes)> write;
    // Optional: told as the parse moves on, at the start of every entry and after every read,
    // the entry being coded and the input bytes coded so far (of all entries together).
    std::function<void(size_t entry, uint64_t done)> progress;
    // Bytes read ahead at a time (0: 4 MiB). The buffer holds twice the finder's ring, this and
    // the parser's look-ahead; a small value slides it often (tests).
    size_t readAhead = 0;
};

// EncodeStream over entries of the given sizes that are read while they are coded: the same
// stream, byte for byte, in memory bounded by the window, the match finder and fixed buffers
// whatever the entries' sizes. false when io.read or io.write answered false.
bool EncodeStreamFrom(const std::vector<uint64_t>& sizes, const EncoderOptions& options,
                      const EncodeStreamIo& io);

// The checksum the decoder expects after an entry's data.
uint16_t EntryChecksum(std::span<const uint8_t> data);
