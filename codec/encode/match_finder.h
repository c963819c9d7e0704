// A hash-chain match finder: the newest positions with the same first four bytes, linked from
// newest to oldest, and the newest position with the same first three bytes.
//
// Insertion is one store, so positions inside matches cost almost nothing; a search walks the
// chain from the nearest candidate outwards for at most searchDepth candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/encode/match_primitives.h"

class HashChainMatchFinder : private MatchFinderBase {
  public:
    // data[0, size) is everything to be coded; distances up to maxDistance; a match of
    // niceLength or more ends the search; at most searchDepth candidates per search.
    HashChainMatchFinder(const uint8_t* data, size_t size, uint32_t maxDistance,
                         uint32_t niceLength, uint32_t searchDepth);

    // Positions are visited in increasing order, each once, by Find or Skip.
    // Find inserts p and writes its matches, no longer than maxLength, with strictly increasing
    // lengths, each the nearest found for its length; answers how many.
    int Find(size_t p, uint32_t maxLength, Match* out);
    // Inserts p.
    void Skip(size_t p);

    // Positions move delta back (a multiple of RingAlignment); data[0, size - delta) is the
    // data from here on.
    void Rebase(const uint8_t* data, uint32_t delta) {
        RebaseHeads(data, delta);
        RebaseLinks(previous_, delta);
    }
    uint32_t RingAlignment() const { return RingSize(); }

    using MatchFinderBase::Supports;

  private:
    uint32_t chainMask_;
    std::vector<uint32_t> previous_;  // per position (cyclic): the next older one, position + 1
};
