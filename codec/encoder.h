// The encoding side of the coded stream: the exact mirror of the decoder.
//
// CodedStreamWriter writes symbols one by one (literals, matches of the three kinds, the
// checksum after each entry); EncodeStream parses whole entries with LZ77 and writes them.
// Both produce a stream that the decoder reads back bit for bit, raw fields included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct EncoderOptions {
    int32_t tableSize = 20;  // window of 2^tableSize bytes, 0 to 30
    int32_t level = 6;       // 1 (fastest) to 9 (strongest)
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
    // Finishes the arithmetic code and pads, so that the decoder never fetches past the end.
    std::vector<uint8_t> Finish();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Parses and codes every entry in order as one solid stream (matches reach back into earlier
// entries, never past the end of their own entry).
std::vector<uint8_t> EncodeStream(const std::vector<std::span<const uint8_t>>& entries,
                                  const EncoderOptions& options);

// The checksum the decoder expects after an entry's data.
uint16_t EntryChecksum(std::span<const uint8_t> data);
