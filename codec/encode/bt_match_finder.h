// A binary-tree match finder over the whole window, for the optimal parse.
//
// Every position is inserted into a binary search tree of the suffixes that share its first
// four bytes (found through a hash of them); walking down from the newest suffix visits older
// ones and finds, for every length it can improve on, the nearest suffix that reaches it. The
// newest position with the same first three bytes (a second hash table) supplies the nearest
// match of length 3. The tree is kept over a cyclic buffer as large as the farthest distance,
// so old positions fall out by themselves; a cut on the steps per position bounds the work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/encode/match_primitives.h"

class BinaryTreeMatchFinder : private MatchFinderBase {
  public:
    // data[0, size) is everything to be coded; distances up to maxDistance; a match of
    // niceLength or more ends the search at a position; at most searchDepth tree steps each.
    BinaryTreeMatchFinder(const uint8_t* data, size_t size, uint32_t maxDistance,
                          uint32_t niceLength, uint32_t searchDepth);

    // Positions are visited in increasing order, each once, by Find or Skip.
    // Find writes the matches at p, no longer than maxLength, with strictly increasing lengths
    // and distances, each the nearest found for its length; answers how many.
    int Find(size_t p, uint32_t maxLength, Match* out);
    // Inserts p without reporting matches.
    void Skip(size_t p);

    // Positions move delta back (a multiple of RingAlignment); data[0, size - delta) is the
    // data from here on.
    void Rebase(const uint8_t* data, uint32_t delta) {
        RebaseHeads(data, delta);
        RebaseLinks(children_, delta);
    }
    uint32_t RingAlignment() const { return RingSize(); }

    using MatchFinderBase::Supports;

  private:
    template <bool kReport>
    int Visit(size_t p, Match* out);

    uint32_t Slot(uint32_t position) const { return position & (cyclicSize_ - 1); }

    uint32_t cyclicSize_;
    std::vector<uint32_t> children_;  // per slot: smaller child, larger child (position + 1)
};
