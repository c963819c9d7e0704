#include "codec/encode/greedy_parser.h"

#include <algorithm>

#include "codec/common/force_inline.h"
#include "codec/common/symbol_alphabet.h"

GreedyParser::GreedyParser(const uint8_t* data, size_t size, const DistanceLimits& limits,
                           uint32_t reach, const LevelSettings& settings)
    : ParserInput(data, size, reach, settings.niceLength, settings.searchDepth),
      limits_(limits),
      lazy_(settings.parse == ParseMethod::kLazy),
      niceLength_(settings.niceLength),
      found_(kMaxMatchesPerPosition) {}

// The longest match that can be coded among those found (the nearest among equals). Inlined
// into both of its calls: it runs at every position.
ZK_ALWAYS_INLINE Match GreedyParser::Find(size_t p, size_t end) {
    const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(end - p, kMaxMatch));
    const int count = finder_.Find(p, maxLength, found_.data());
    Match best{0, 0};
    for (int k = 0; k < count; ++k) {
        const uint32_t usable = LongestCodableLength(found_[k].length, found_[k].distance, limits_);
        if (usable > best.length) best = {usable, found_[k].distance};
    }
    return best;
}

ZK_ALWAYS_INLINE size_t GreedyParser::ParseStep(size_t p, size_t end, CodedStreamWriter& writer) {
    if (!known_) match_ = Find(p, end);
    known_ = false;
    if (match_.length < kMinMatch) {
        writer.Literal(data_[p]);
        return p + 1;
    }
    size_t inserted = p + 1;
    if (lazy_ && match_.length < niceLength_ && p + 1 < end) {
        const Match next = Find(p + 1, end);
        inserted = p + 2;
        if (next.length > match_.length) {
            writer.Literal(data_[p]);
            match_ = next;
            known_ = true;
            return p + 1;
        }
    }
    writer.Match(match_.length, match_.distance);
    for (size_t q = inserted; q < p + match_.length; ++q) finder_.Skip(q);
    return p + match_.length;
}

size_t GreedyParser::ParseRun(size_t p, size_t stop, size_t end, CodedStreamWriter& writer) {
    while (p < stop) p = ParseStep(p, end, writer);
    return p;
}
