// The fast parses over hash chains: greedy (the longest match at each position) or lazy (one
// position of look-ahead: a literal first when the next position has a longer match).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/common/model.h"
#include "codec/encode/encoder.h"
#include "codec/encode/levels.h"
#include "codec/encode/match_finder.h"
#include "codec/encode/parser_input.h"

class GreedyParser : public ParserInput<HashChainMatchFinder> {
  public:
    // data[0, size) is everything to be coded; matches are searched up to reach back.
    GreedyParser(const uint8_t* data, size_t size, const DistanceLimits& limits, uint32_t reach,
                 const LevelSettings& settings);

    // Codes literals and matches of the entry that ends at end from p while the position is
    // before stop, and answers the position reached: the streaming encoder's run between two
    // checks of its buffer. Each step reads data up to 2 * kMaxMatch bytes (and the finder's few
    // bytes of look-ahead) past its position.
    size_t ParseRun(size_t p, size_t stop, size_t end, CodedStreamWriter& writer);

  private:
    // One literal or match at p; answers the position after it.
    size_t ParseStep(size_t p, size_t end, CodedStreamWriter& writer);
    Match Find(size_t p, size_t end);

    DistanceLimits limits_;
    bool lazy_;
    uint32_t niceLength_;
    std::vector<Match> found_;
    bool known_ = false;  // the lazy step has already searched at the next position: match_
    Match match_{0, 0};
};
