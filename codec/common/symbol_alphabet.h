// The match kinds of the coded stream, one table for the decoder, the stream writer and the
// parser: a match's length decides its selector symbol, the model that codes its position slot
// and the farthest distance it can reach.
//
//   length 3       selector kSelectorMatch3      near position model     limits.near
//   length 4       selector kSelectorMatch4      middle position model   limits.middle
//   length 5..259  selector kSelectorLongMatch   far position model      limits.far
//                  (then a length slot with its extra bits)
#pragma once

#include <cstdint>

#include "codec/common/force_inline.h"
#include "codec/common/model.h"

enum MatchKind : int32_t { kMatchNear, kMatchMiddle, kMatchLong, kMatchKindCount };

struct MatchKindRule {
    int32_t selector;
    uint32_t shortest;  // the lengths the kind codes
    uint32_t longest;
    AdaptiveModel ModelSet::*positionModel;
    uint32_t DistanceLimits::*distanceLimit;
};

inline constexpr MatchKindRule kMatchKinds[kMatchKindCount] = {
    {kSelectorMatch3, 3, 3, &ModelSet::nearPosition, &DistanceLimits::near},
    {kSelectorMatch4, 4, 4, &ModelSet::middlePosition, &DistanceLimits::middle},
    {kSelectorLongMatch, kMinLongMatch, kMaxMatch, &ModelSet::farPosition, &DistanceLimits::far},
};

inline constexpr uint32_t kMinMatch = kMatchKinds[kMatchNear].shortest;

// The kinds cover the lengths from kMinMatch to kMaxMatch in order, without gaps, and their
// selectors follow each other, so that a selector names its kind by subtraction.
static_assert(kMatchKinds[kMatchMiddle].shortest == kMatchKinds[kMatchNear].longest + 1);
static_assert(kMatchKinds[kMatchLong].shortest == kMatchKinds[kMatchMiddle].longest + 1);
static_assert(kMatchKinds[kMatchLong].longest == kMaxMatch);
static_assert(kMatchKinds[kMatchMiddle].selector == kMatchKinds[kMatchNear].selector + 1);
static_assert(kMatchKinds[kMatchLong].selector == kMatchKinds[kMatchMiddle].selector + 1);

// The kind of a match of this length (kMinMatch to kMaxMatch).
constexpr MatchKind MatchKindOfLength(uint32_t length) {
    return length >= kMatchKinds[kMatchLong].shortest     ? kMatchLong
           : length >= kMatchKinds[kMatchMiddle].shortest ? kMatchMiddle
                                                          : kMatchNear;
}

// The kind of a match selector (kSelectorMatch3 and up).
constexpr MatchKind MatchKindOfSelector(int32_t selector) {
    return static_cast<MatchKind>(selector - kMatchKinds[kMatchNear].selector);
}

// The shortest length of a kind, chosen among constants like PositionModel.
ZK_ALWAYS_INLINE uint32_t ShortestLength(MatchKind kind) {
    switch (kind) {
        case kMatchNear:
            return kMatchKinds[kMatchNear].shortest;
        case kMatchMiddle:
            return kMatchKinds[kMatchMiddle].shortest;
        default:
            return kMatchKinds[kMatchLong].shortest;
    }
}

// The position model of a kind. Each case reads the table at a constant index, so that the
// decoding loop picks one of three fixed offsets instead of loading one.
template <class Models>
ZK_ALWAYS_INLINE auto& PositionModel(Models& models, MatchKind kind) {
    switch (kind) {
        case kMatchNear:
            return models.*kMatchKinds[kMatchNear].positionModel;
        case kMatchMiddle:
            return models.*kMatchKinds[kMatchMiddle].positionModel;
        default:
            return models.*kMatchKinds[kMatchLong].positionModel;
    }
}

inline uint32_t DistanceLimit(const DistanceLimits& limits, MatchKind kind) {
    return limits.*kMatchKinds[kind].distanceLimit;
}

// The longest length that a match of this length and distance can be coded with: the longest
// kind that reaches the distance, cut to its longest length; 0 when none does.
inline uint32_t LongestCodableLength(uint32_t length, uint32_t distance,
                                     const DistanceLimits& limits) {
    // Called with constant kinds, so that their lengths and limits are constants.
    auto codable = [&](MatchKind kind) {
        const MatchKindRule& rule = kMatchKinds[kind];
        if (length < rule.shortest || distance > DistanceLimit(limits, kind)) return 0u;
        return length < rule.longest ? length : rule.longest;
    };
    if (const uint32_t n = codable(kMatchLong)) return n;
    if (const uint32_t n = codable(kMatchMiddle)) return n;
    return codable(kMatchNear);
}
