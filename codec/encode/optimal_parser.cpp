#include "codec/encode/optimal_parser.h"

#include <algorithm>
#include <bit>

namespace {

constexpr uint32_t kInfinitePrice = 0xFFFFFFFFu >> 2;

// kPriceScale * log2(n), rounded, for n from 1 to 4095, in integers only, so that every build
// prices alike and writes the same stream: the mantissa n / 2^k in [1, 2) is squared again and
// again, and each squaring that reaches 2 yields the next fractional bit of the logarithm.
constexpr uint32_t FixedLog2(uint32_t n) {
    const int k = 31 - std::countl_zero(n);
    constexpr int kOne = 30;  // the mantissa's fixed point
    uint64_t m = uint64_t{n} << (kOne - k);
    uint32_t fraction = 0;
    for (int i = 0; i < 16; ++i) {
        m = (m * m) >> kOne;
        fraction <<= 1;
        if (m >= (uint64_t{2} << kOne)) {
            m >>= 1;
            fraction |= 1;
        }
    }
    static_assert(kPriceScale == 64);
    return (static_cast<uint32_t>(k) << 6) + ((fraction + (1u << 9)) >> 10);
}

struct Log2Table {
    uint32_t value[4096];
    constexpr Log2Table() : value{} {
        for (uint32_t n = 1; n < 4096; ++n) value[n] = FixedLog2(n);
    }
};
constexpr Log2Table kLog2{};
static_assert(kLog2.value[1] == 0 && kLog2.value[2] == 64 && kLog2.value[3] == 101 &&
              kLog2.value[4095] == 768);

// The price of each entry's symbol, stored by symbol value - first.
void ModelPrices(const AdaptiveModel& model, uint32_t first, uint32_t* out) {
    const uint32_t* log2 = kLog2.value;
    const uint32_t total = log2[model.count[0] & 4095];
    for (int32_t i = 0; i < model.symbolCount; ++i) {
        const uint32_t frequency = uint32_t{model.count[i]} - model.count[i + 1];
        out[model.symbol[i] - first] = total - log2[frequency & 4095];
    }
}

void SlotPrices(const AdaptiveModel& model, uint32_t* out) {
    std::fill(out, out + kPositionSlotCount, kInfinitePrice);
    ModelPrices(model, 0, out);
    for (int32_t k = 0; k < model.symbolCount; ++k) out[k] += kPositionExtraBits[k] * kPriceScale;
}

uint32_t DistancePrice(const uint32_t* slotPrice, uint32_t distance) {
    return slotPrice[PositionSlotOf(distance - 1)];
}

}  // namespace

void ComputePrices(const ModelSet& models, PriceTables& prices) {
    uint32_t selector[7];
    ModelPrices(models.selector, 0, selector);
    for (int k = 0; k < 4; ++k) {
        ModelPrices(models.literal[k], 64 * k, prices.literal + 64 * k);
        for (int b = 64 * k; b < 64 * (k + 1); ++b) prices.literal[b] += selector[k];
    }
    uint32_t lengthSlot[kLengthSlotCount];
    ModelPrices(models.length, 0, lengthSlot);
    for (uint32_t length = kMinMatch; length <= kMaxMatch; ++length) {
        const MatchKind kind = MatchKindOfLength(length);
        prices.length[length] = selector[kMatchKinds[kind].selector];
        if (kind == kMatchLong) {
            const int slot = LengthSlotOf(length - kMatchKinds[kMatchLong].shortest);
            prices.length[length] += lengthSlot[slot] + kLengthExtraBits[slot] * kPriceScale;
        }
    }
    for (int32_t k = 0; k < kMatchKindCount; ++k) {
        SlotPrices(PositionModel(models, static_cast<MatchKind>(k)), prices.positionSlot[k]);
    }
}

template <MatchFinder Finder>
OptimalParser<Finder>::OptimalParser(const uint8_t* data, size_t size, const DistanceLimits& limits,
                                     uint32_t reach, const OptimalParseSettings& settings)
    : ParserInput<Finder>(data, size, std::min(reach, limits.far), settings.niceLength,
                          settings.searchDepth),
      limits_(limits),
      settings_(settings),
      price_(settings.blockSize + kMaxMatch + 1),
      stepLength_(settings.blockSize + kMaxMatch + 1),
      stepDistance_(settings.blockSize + kMaxMatch + 1),
      pending_(kMaxMatchesPerPosition) {
    found_.resize(size_t{settings.blockSize} * 8);
}

template <MatchFinder Finder>
size_t OptimalParser<Finder>::CollectBlock(size_t start, size_t end) {
    const size_t limit = std::min<size_t>(settings_.blockSize, end - start);
    size_t used = 0;  // matches in found_, whose size is only room
    firstMatch_.clear();
    size_t i = 0;
    for (; i < limit; ++i) {
        const size_t p = start + i;
        firstMatch_.push_back(static_cast<uint32_t>(used));
        if (found_.size() < used + kMaxMatchesPerPosition) found_.resize(2 * found_.size());
        int count;
        if (i == 0 && pendingCount_ > 0) {
            std::copy(pending_.begin(), pending_.begin() + pendingCount_, found_.begin() + used);
            count = pendingCount_;
            pendingCount_ = 0;
        } else {
            const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(end - p, kMaxMatch));
            count = finder_.Find(p, maxLength, found_.data() + used);
        }
        used += static_cast<size_t>(count);
        const Match* matches = found_.data() + firstMatch_.back();
        const uint32_t longest = count > 0 ? matches[count - 1].length : 0;
        if (longest >= settings_.niceLength) {
            if (i > 0) {
                // End the block here; the next one starts with this long match.
                std::copy(matches, matches + count, pending_.begin());
                pendingCount_ = count;
                used = firstMatch_.back();
                firstMatch_.pop_back();
                break;
            }
            // Taken as it is; the positions it covers only go into the tree.
            for (size_t q = p + 1; q < p + longest; ++q) finder_.Skip(q);
            longMatch_ = matches[count - 1];
            return 0;
        }
    }
    firstMatch_.push_back(static_cast<uint32_t>(used));
    return i;
}

template <MatchFinder Finder>
void OptimalParser<Finder>::FindPath(size_t start, size_t covered, const PriceTables& prices) {
    // The cheapest known way to reach each position: its price, and the step that gets there.
    uint32_t* price = price_.data();
    uint32_t* stepLength = stepLength_.data();
    uint32_t* stepDistance = stepDistance_.data();
    price[0] = 0;
    std::fill(price + 1, price + covered + kMaxMatch + 1, kInfinitePrice);
    // Every relaxation stores, better or not, so that the loop over lengths vectorises.
    auto relax = [&](size_t at, uint32_t candidate, uint32_t length, uint32_t distance) {
        if (candidate < price[at]) {
            price[at] = candidate;
            stepLength[at] = length;
            stepDistance[at] = distance;
        }
    };
    for (size_t i = 0; i < covered; ++i) {
        const Match* matches = found_.data() + firstMatch_[i];
        const int count = static_cast<int>(firstMatch_[i + 1] - firstMatch_[i]);
        const uint32_t base = price[i];
        relax(i + 1, base + prices.literal[data_[start + i]], 1, 0);

        // Matches come with increasing lengths and distances: each length is priced with the
        // nearest match that reaches it. The kinds of one length each (3 and 4) are priced
        // only when that match is near enough for them; the long kind reaches every distance
        // the finder searches.
        uint32_t length = kMinMatch;
        for (int k = 0; k < count; ++k) {
            const uint32_t distance = matches[k].distance;
            const uint32_t last = matches[k].length;
            // The kinds of one length: the lambda is called with constant kinds, so that
            // their lengths, limits and price tables are constants in the loop.
            auto oneLength = [&](MatchKind kind) {
                if (length == kMatchKinds[kind].shortest && length <= last) {
                    if (distance <= DistanceLimit(limits_, kind)) {
                        relax(i + length,
                              base + prices.length[length] +
                                  DistancePrice(prices.positionSlot[kind], distance),
                              length, distance);
                    }
                    ++length;
                }
            };
            static_assert(kMatchKinds[kMatchNear].shortest == kMatchKinds[kMatchNear].longest &&
                          kMatchKinds[kMatchMiddle].shortest == kMatchKinds[kMatchMiddle].longest);
            oneLength(kMatchNear);
            oneLength(kMatchMiddle);
            if (length > last) continue;
            const uint32_t far = base + DistancePrice(prices.positionSlot[kMatchLong], distance);
            for (; length <= last; ++length)
                relax(i + length, far + prices.length[length], length, distance);
        }
    }
    // Back from the block's end along the cheapest steps.
    path_.clear();
    for (size_t at = covered; at > 0; at -= stepLength[at]) {
        path_.push_back({stepLength[at], stepDistance[at]});
    }
    std::reverse(path_.begin(), path_.end());
}

namespace {

void Use(AdaptiveModel& model, uint32_t symbolValue) {
    int32_t entry = 0;
    while (model.symbol[entry] != symbolValue) ++entry;
    UpdateModel(model, entry);
}

// The models after coding the steps, as the writer would leave them.
void Simulate(ModelSet& models, const uint8_t* data, const std::vector<OptimalStep>& path,
              size_t steps) {
    size_t p = 0;
    for (size_t k = 0; k < steps; ++k) {
        const uint32_t length = path[k].length;
        if (length == 1) {
            Use(models.selector, data[p] >> 6);
            Use(models.literal[data[p] >> 6], data[p]);
        } else {
            const MatchKind kind = MatchKindOfLength(length);
            Use(models.selector, static_cast<uint32_t>(kMatchKinds[kind].selector));
            if (kind == kMatchLong) {
                Use(models.length,
                    static_cast<uint32_t>(LengthSlotOf(length - kMatchKinds[kMatchLong].shortest)));
            }
            Use(PositionModel(models, kind),
                static_cast<uint32_t>(PositionSlotOf(path[k].distance - 1)));
        }
        p += length;
    }
}

}  // namespace

template <MatchFinder Finder>
size_t OptimalParser<Finder>::ParseStep(size_t p, size_t end, CodedStreamWriter& writer) {
    const size_t covered = CollectBlock(p, end);
    if (covered == 0) {
        writer.Match(longMatch_.length, longMatch_.distance);
        return p + longMatch_.length;
    }
    PriceTables prices;
    ComputePrices(writer.Models(), prices);
    FindPath(p, covered, prices);
    if (settings_.passes > 1) {
        // Price again with the models as they stand halfway through the first path.
        ModelSet models = writer.Models();
        Simulate(models, data_ + p, path_, path_.size() / 2);
        ComputePrices(models, prices);
        FindPath(p, covered, prices);
    }
    for (const Step& step : path_) {
        if (step.length == 1) {
            writer.Literal(data_[p]);
        } else {
            writer.Match(step.length, step.distance);
        }
        p += step.length;
    }
    return p;
}

template <MatchFinder Finder>
void OptimalParser<Finder>::ParseEntry(size_t start, size_t end, CodedStreamWriter& writer) {
    for (size_t p = start; p < end;) p = ParseStep(p, end, writer);
}

template class OptimalParser<BinaryTreeMatchFinder>;
template class OptimalParser<HashChainMatchFinder>;
