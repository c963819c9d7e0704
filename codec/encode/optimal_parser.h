// The optimal parse: for each block of an entry, the cheapest sequence of literals and matches
// under the prices that the adaptive models give at the block's start, found as a shortest path
// over the positions (a match's price depends only on its length and distance, since the format
// keeps no repeat distances and no literal context). The models move on as the block is coded,
// and the next block is priced afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/common/model.h"
#include "codec/common/symbol_alphabet.h"
#include "codec/encode/bt_match_finder.h"
#include "codec/encode/encoder.h"
#include "codec/encode/match_finder.h"
#include "codec/encode/match_primitives.h"
#include "codec/encode/parser_input.h"

struct OptimalParseSettings {
    uint32_t niceLength;   // a match this long is taken as it is
    uint32_t searchDepth;  // the finder's search depth per position
    uint32_t blockSize;    // positions per pricing
    int passes;            // 2: price again halfway along the first path
};

// Prices in 1/kPriceScale bits.
inline constexpr uint32_t kPriceScale = 64;

struct PriceTables {
    uint32_t literal[256];
    uint32_t length[kMaxMatch + 1];  // the selector and length part of a match of each length
    // Per match kind: each position slot's symbol and its extra bits.
    uint32_t positionSlot[kMatchKindCount][kPositionSlotCount];
};

// The prices of every symbol under the models as they are now.
void ComputePrices(const ModelSet& models, PriceTables& prices);

struct OptimalStep {
    uint32_t length;  // 1 for a literal
    uint32_t distance;
};

// Finder: BinaryTreeMatchFinder or HashChainMatchFinder.
template <MatchFinder Finder>
class OptimalParser : public ParserInput<Finder> {
  public:
    // Matches are searched up to reach back (at most limits.far).
    OptimalParser(const uint8_t* data, size_t size, const DistanceLimits& limits, uint32_t reach,
                  const OptimalParseSettings& settings);
    // Codes the entry data[start, end) with the writer (not its checksum).
    void ParseEntry(size_t start, size_t end, CodedStreamWriter& writer);
    // Codes the next block of the entry that ends at end, from p, and answers where the next
    // block starts. Reads data up to blockSize + kMaxMatch bytes (and the finder's few bytes of
    // look-ahead) past p.
    size_t ParseStep(size_t p, size_t end, CodedStreamWriter& writer);
    // Steps from p while the position is before stop, and answers the position reached.
    size_t ParseRun(size_t p, size_t stop, size_t end, CodedStreamWriter& writer) {
        while (p < stop) p = ParseStep(p, end, writer);
        return p;
    }

  private:
    using Step = OptimalStep;
    // Finds the matches of the positions of the next block; answers how many positions it
    // covers, or 0 when it starts with a match of the nice length (longMatch_), taken as it is.
    size_t CollectBlock(size_t start, size_t end);
    // The cheapest steps over the block's positions into path_.
    void FindPath(size_t start, size_t covered, const PriceTables& prices);

    using ParserInput<Finder>::data_;
    using ParserInput<Finder>::finder_;
    DistanceLimits limits_;
    OptimalParseSettings settings_;
    std::vector<uint32_t> price_;       // per position of the block: the cheapest price found,
    std::vector<uint32_t> stepLength_;  // and the step that reaches it at that price
    std::vector<uint32_t> stepDistance_;
    int pendingCount_ = 0;  // matches found at the block's first position by the previous block
    std::vector<Match> pending_;
    std::vector<Match> found_;          // the block's matches, position after position
    std::vector<uint32_t> firstMatch_;  // index into found_ per position, and one past the end
    Match longMatch_{};
    std::vector<Step> path_;
};

extern template class OptimalParser<BinaryTreeMatchFinder>;
extern template class OptimalParser<HashChainMatchFinder>;
