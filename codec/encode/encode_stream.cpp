// The LZ77 parse over the entries as one solid stream, read while it is coded: a buffer holds
// the window behind the position being coded and the bytes ahead of it, and slides along.
#include <algorithm>
#include <cstring>
#include <limits>

#include "codec/common/checksum.h"
#include "codec/common/symbol_alphabet.h"
#include "codec/encode/bt_match_finder.h"
#include "codec/encode/encoder.h"
#include "codec/encode/greedy_parser.h"
#include "codec/encode/match_finder.h"
#include "codec/encode/optimal_parser.h"

namespace {

// Entries are parsed in segments of about this many bytes, each with its own match finder, so
// that positions stay 32-bit. Matches reach back only within a segment; nothing else changes
// at a segment's start.
constexpr uint64_t kSegmentBytes = uint64_t{1} << 30;
// Bytes read ahead at a time unless the caller says; the coded stream is handed on after each
// read.
constexpr size_t kReadPiece = size_t{4} << 20;

uint32_t SearchReach(const DistanceLimits& limits, const LevelSettings& settings) {
    return settings.reach == kWholeWindow ? limits.far : std::min(limits.far, settings.reach);
}

// The bytes of one segment (entries first to last) as the parser needs them, relative to the
// buffer's start: at least a ring alignment of bytes behind the position being coded and the
// parser's look-ahead in front of it. Reading computes each entry's checksum on the way.
class SegmentWindow {
  public:
    SegmentWindow(const std::vector<uint64_t>& sizes, size_t first, uint64_t bytes,
                  std::vector<uint16_t>& checksums, const EncodeStreamIo& io)
        : sizes_(sizes),
          checksums_(checksums),
          io_(io),
          left_(bytes),
          readEntry_(first),
          readLeft_(sizes[first]) {}

    // Sizes the buffer for a parser whose finder keeps positions on a ring of alignment bytes
    // and that reads lookAhead bytes past a position.
    void Reserve(uint32_t alignment, size_t lookAhead) {
        alignment_ = alignment;
        lookAhead_ = lookAhead;
        const uint64_t piece = io_.readAhead != 0 ? io_.readAhead : kReadPiece;
        const uint64_t room = uint64_t{2} * alignment + piece + lookAhead;
        buffer_.resize(static_cast<size_t>(std::min(room, left_)));
    }

    const uint8_t* data() const { return buffer_.data(); }

    // Makes the bytes from p to p + lookAhead (or the segment's end) available. When they do
    // not fit, the buffer slides by *delta bytes (else 0), a multiple of the alignment, and
    // positions move back by as much. *read tells whether bytes were read. false when a read
    // failed.
    bool Ensure(size_t p, uint32_t* delta, bool* read) {
        *delta = 0;
        *read = false;
        const uint64_t need = std::min<uint64_t>(p + lookAhead_, filled_ + left_);
        if (need <= filled_) return true;
        if (need > buffer_.size()) {
            const size_t slide = (p - alignment_) / alignment_ * alignment_;
            std::memmove(buffer_.data(), buffer_.data() + slide, filled_ - slide);
            filled_ -= slide;
            origin_ += slide;
            *delta = static_cast<uint32_t>(slide);
        }
        *read = true;
        return Fill(static_cast<size_t>(std::min<uint64_t>(buffer_.size(), filled_ + left_)));
    }

    // Positions before this one need no Ensure: their look-ahead is in the buffer, or the
    // segment is read to its end. Every position that Ensure made available is before it.
    size_t EnsuredBefore() const {
        if (left_ == 0) return std::numeric_limits<size_t>::max();
        return filled_ >= lookAhead_ ? filled_ - lookAhead_ + 1 : 0;
    }

    uint16_t Checksum(size_t entry) const { return checksums_[entry]; }
    // The segment's position of the buffer's first byte.
    uint64_t origin() const { return origin_; }

  private:
    bool Fill(size_t upTo) {
        while (filled_ < upTo) {
            if (readLeft_ == 0) {
                readLeft_ = sizes_[++readEntry_];
                continue;
            }
            const size_t count = static_cast<size_t>(std::min<uint64_t>(readLeft_, upTo - filled_));
            uint8_t* at = buffer_.data() + filled_;
            if (!io_.read(readEntry_, at, count)) return false;
            checksums_[readEntry_] = ChecksumSpan(checksums_[readEntry_], at, count);
            filled_ += count;
            left_ -= count;
            readLeft_ -= count;
        }
        return true;
    }

    const std::vector<uint64_t>& sizes_;
    std::vector<uint16_t>& checksums_;
    const EncodeStreamIo& io_;
    std::vector<uint8_t> buffer_;
    uint32_t alignment_ = 1;
    size_t lookAhead_ = 0;
    size_t filled_ = 0;  // bytes in the buffer
    uint64_t origin_ = 0;
    uint64_t left_;  // bytes of the segment not read yet
    size_t readEntry_;
    uint64_t readLeft_;  // bytes of readEntry_ not read yet
};

// Hands the coded bytes finished so far to the output.
bool Drain(CodedStreamWriter& writer, std::vector<uint8_t>& pending, const EncodeStreamIo& io) {
    writer.TakeOutput(&pending);
    if (pending.empty()) return true;
    const bool ok = io.write(pending);
    pending.clear();
    return ok;
}

// Parses the entries first to last of a segment: the stream is solid, so matches never cross
// the end of their own entry but are free to reach back into earlier ones.
// base: the input bytes of the segments before.
template <class Parser>
bool ParseSegment(Parser& parser, size_t lookAhead, SegmentWindow& window,
                  const std::vector<uint64_t>& sizes, size_t first, size_t last, uint64_t base,
                  CodedStreamWriter& writer, std::vector<uint8_t>& pending,
                  const EncodeStreamIo& io) {
    window.Reserve(parser.RingAlignment(), lookAhead);
    parser.Rebase(window.data(), 0);
    auto tell = [&](size_t entry, size_t p) {
        if (io.progress) io.progress(entry, base + window.origin() + p);
    };
    size_t p = 0;
    for (size_t k = first; k < last; ++k) {
        size_t end = p + static_cast<size_t>(sizes[k]);
        tell(k, p);
        while (p < end) {
            uint32_t delta;
            bool read;
            if (!window.Ensure(p, &delta, &read)) return false;
            if (delta != 0) {
                parser.Rebase(window.data(), delta);
                p -= delta;
                end -= delta;
            }
            if (read) {
                if (!Drain(writer, pending, io)) return false;
                tell(k, p);
            }
            p = parser.ParseRun(p, std::min(end, window.EnsuredBefore()), end, writer);
        }
        writer.EndEntry(window.Checksum(k));
    }
    return true;
}

// Beyond the match finders' 32-bit positions: every byte a literal.
bool CodeLiterals(const std::vector<uint64_t>& sizes, size_t first, size_t last, uint64_t base,
                  CodedStreamWriter& writer, std::vector<uint8_t>& pending,
                  const EncodeStreamIo& io) {
    std::vector<uint8_t> piece(kReadPiece);
    for (size_t k = first; k < last; ++k) {
        uint16_t checksum = 0;
        for (uint64_t left = sizes[k]; left > 0;) {
            if (io.progress) io.progress(k, base + (sizes[k] - left));
            const size_t count = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
            if (!io.read(k, piece.data(), count)) return false;
            for (size_t i = 0; i < count; ++i) writer.Literal(piece[i]);
            checksum = ChecksumSpan(checksum, piece.data(), count);
            left -= count;
            if (!Drain(writer, pending, io)) return false;
        }
        writer.EndEntry(checksum);
        base += sizes[k];
    }
    return true;
}

}  // namespace

int32_t TableSizeForTotal(uint64_t total, const EncoderOptions& options) {
    if (options.tableSize >= 0) return options.tableSize;
    constexpr int32_t kLargestUseful = 21;  // 2 MiB: the farthest distance of any slot
    int32_t t = 0;
    while (t < kLargestUseful && (uint64_t{1} << t) < total) ++t;
    return t;
}

int32_t TableSizeFor(const std::vector<std::span<const uint8_t>>& entries,
                     const EncoderOptions& options) {
    uint64_t total = 0;
    for (const auto& entry : entries) total += entry.size();
    return TableSizeForTotal(total, options);
}

bool EncodeStreamFrom(const std::vector<uint64_t>& sizes, const EncoderOptions& requested,
                      const EncodeStreamIo& io) {
    uint64_t total = 0;
    for (uint64_t size : sizes) total += size;
    EncoderOptions options = requested;
    options.tableSize = TableSizeForTotal(total, requested);
    const LevelSettings& settings = SettingsFor(options.level);
    const DistanceLimits limits = DistanceLimitsFor(options.tableSize);
    const uint32_t reach = SearchReach(limits, settings);
    const size_t lookAhead = settings.blockSize + 2 * size_t{kMaxMatch} + 64;
    CodedStreamWriter writer(options.tableSize);
    std::vector<uint16_t> checksums(sizes.size(), 0);
    std::vector<uint8_t> pending;
    uint64_t base = 0;
    for (size_t first = 0; first < sizes.size();) {
        size_t last = first;
        uint64_t bytes = 0;
        while (last < sizes.size() && (last == first || bytes + sizes[last] <= kSegmentBytes)) {
            bytes += sizes[last++];
        }
        bool ok;
        if (!BinaryTreeMatchFinder::Supports(static_cast<size_t>(bytes)) ||
            bytes != static_cast<size_t>(bytes)) {
            ok = CodeLiterals(sizes, first, last, base, writer, pending, io);
        } else {
            const size_t size = static_cast<size_t>(bytes);
            SegmentWindow window(sizes, first, bytes, checksums, io);
            const OptimalParseSettings optimal{settings.niceLength, settings.searchDepth,
                                               settings.blockSize, settings.passes};
            if (settings.parse != ParseMethod::kOptimal) {
                GreedyParser parser(nullptr, size, limits, reach, settings);
                ok = ParseSegment(parser, lookAhead, window, sizes, first, last, base, writer,
                                  pending, io);
            } else if (settings.finder == FinderKind::kBinaryTree) {
                OptimalParser<BinaryTreeMatchFinder> parser(nullptr, size, limits, reach, optimal);
                ok = ParseSegment(parser, lookAhead, window, sizes, first, last, base, writer,
                                  pending, io);
            } else {
                OptimalParser<HashChainMatchFinder> parser(nullptr, size, limits, reach, optimal);
                ok = ParseSegment(parser, lookAhead, window, sizes, first, last, base, writer,
                                  pending, io);
            }
        }
        if (!ok) return false;
        first = last;
        base += bytes;
    }
    if (!Drain(writer, pending, io)) return false;
    if (io.progress) io.progress(sizes.size(), total);
    const std::vector<uint8_t> tail = writer.Finish();
    return io.write(tail);
}

std::vector<uint8_t> EncodeStream(const std::vector<std::span<const uint8_t>>& entries,
                                  const EncoderOptions& options) {
    std::vector<uint64_t> sizes;
    sizes.reserve(entries.size());
    for (const auto& entry : entries) sizes.push_back(entry.size());
    size_t current = entries.size();
    size_t offset = 0;
    std::vector<uint8_t> out;
    EncodeStreamIo io;
    io.read = [&](size_t entry, uint8_t* buffer, size_t count) {
        if (entry != current) {
            current = entry;
            offset = 0;
        }
        std::memcpy(buffer, entries[entry].data() + offset, count);
        offset += count;
        return true;
    };
    io.write = [&](std::span<const uint8_t> bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
        return true;
    };
    EncodeStreamFrom(sizes, options, io);
    return out;
}
