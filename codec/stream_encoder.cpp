// The coded stream writer and the LZ77 parse over whole entries.
#include <algorithm>
#include <cassert>

#include "codec/arithmetic_encoder.h"
#include "codec/encoder.h"
#include "codec/engine.h"
#include "codec/match_finder.h"
#include "codec/optimal_parser.h"
#include "codec/symbol_alphabet.h"

namespace {

uint32_t SearchReach(const DistanceLimits& limits, const LevelSettings& settings) {
    return settings.reach == kWholeWindow ? limits.far : std::min(limits.far, settings.reach);
}

// The longest match that can be coded among those found (the nearest among equals).
Match BestMatch(const Match* matches, int count, const DistanceLimits& limits) {
    Match best{0, 0};
    for (int k = 0; k < count; ++k) {
        const uint32_t usable =
            LongestCodableLength(matches[k].length, matches[k].distance, limits);
        if (usable > best.length) best = {usable, matches[k].distance};
    }
    return best;
}

using Entries = std::span<const std::span<const uint8_t>>;

// Greedy or one-step lazy parse over hash chains: take the longest match at each position,
// or (lazy) a literal first when the next position has a longer one.
void ParseGreedyOrLazy(const std::vector<uint8_t>& all, Entries entries,
                       const DistanceLimits& limits, const LevelSettings& settings,
                       CodedStreamWriter& writer) {
    HashChainMatchFinder finder(all.data(), all.size(), SearchReach(limits, settings),
                                settings.niceLength, settings.searchDepth);
    std::vector<Match> found(kMaxMatchesPerPosition);
    auto find = [&](size_t p, size_t end) {
        const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(end - p, kMaxMatch));
        return BestMatch(found.data(), finder.Find(p, maxLength, found.data()), limits);
    };
    size_t start = 0;
    for (const auto& entry : entries) {
        const size_t end = start + entry.size();
        size_t p = start;
        bool known = false;  // the lazy step has already searched at p
        Match match{0, 0};
        while (p < end) {
            if (!known) match = find(p, end);
            known = false;
            if (match.length < kMinMatch) {
                writer.Literal(all[p]);
                ++p;
                continue;
            }
            size_t inserted = p + 1;
            if (settings.parse == ParseMethod::kLazy && match.length < settings.niceLength &&
                p + 1 < end) {
                const Match next = find(p + 1, end);
                inserted = p + 2;
                if (next.length > match.length) {
                    writer.Literal(all[p]);
                    ++p;
                    match = next;
                    known = true;
                    continue;
                }
            }
            writer.Match(match.length, match.distance);
            for (size_t q = inserted; q < p + match.length; ++q) finder.Skip(q);
            p += match.length;
        }
        writer.EndEntry(EntryChecksum(entry));
        start = end;
    }
}

template <MatchFinder Finder>
void ParseOptimal(const std::vector<uint8_t>& all, Entries entries, const DistanceLimits& limits,
                  const LevelSettings& settings, CodedStreamWriter& writer) {
    OptimalParser<Finder> parser(
        all.data(), all.size(), limits, SearchReach(limits, settings),
        {settings.niceLength, settings.searchDepth, settings.blockSize, settings.passes});
    size_t start = 0;
    for (const auto& entry : entries) {
        parser.ParseEntry(start, start + entry.size(), writer);
        writer.EndEntry(EntryChecksum(entry));
        start += entry.size();
    }
}

// Beyond the match finders' 32-bit positions: every byte a literal.
void CodeLiterals(Entries entries, CodedStreamWriter& writer) {
    for (const auto& entry : entries) {
        for (uint8_t byte : entry) writer.Literal(byte);
        writer.EndEntry(EntryChecksum(entry));
    }
}

// Entries are parsed in segments of about this many bytes, each with its own match finder, so
// that positions stay 32-bit and the encoder's memory stays bounded. Matches reach back only
// within a segment; nothing else changes at a segment's start.
constexpr size_t kSegmentBytes = size_t{1} << 30;

}  // namespace

// The writer's models, with the entry that holds each symbol (models re-sort at rebuilds).
struct CodedStreamWriter::State {
    struct Coded {
        AdaptiveModel* model;
        uint32_t first;  // the model's smallest symbol value
        uint8_t entryOf[kMaxModelSymbols];
    };
    ArithmeticEncoder encoder;
    ModelSet models;
    DistanceLimits limits;
    Coded selector, literal[4], length, position[kMatchKindCount];

    void Bind(Coded& coded, AdaptiveModel& model, uint32_t first) {
        coded.model = &model;
        coded.first = first;
        Reindex(coded);
    }
    static void Reindex(Coded& coded) {
        for (int32_t i = 0; i < coded.model->symbolCount; ++i) {
            coded.entryOf[coded.model->symbol[i] - coded.first] = static_cast<uint8_t>(i);
        }
    }
    void Code(Coded& coded, uint32_t symbolValue) {
        if (encoder.EncodeEntry(*coded.model, coded.entryOf[symbolValue - coded.first])) {
            Reindex(coded);
        }
    }
};

CodedStreamWriter::CodedStreamWriter(int32_t tableSize) : state_(std::make_unique<State>()) {
    State& s = *state_;
    InitModels(s.models, tableSize);
    s.limits = DistanceLimitsFor(tableSize);
    s.Bind(s.selector, s.models.selector, 0);
    for (uint32_t k = 0; k < 4; ++k) s.Bind(s.literal[k], s.models.literal[k], 64 * k);
    s.Bind(s.length, s.models.length, 0);
    for (int32_t k = 0; k < kMatchKindCount; ++k) {
        s.Bind(s.position[k], PositionModel(s.models, static_cast<MatchKind>(k)), 0);
    }
}

CodedStreamWriter::~CodedStreamWriter() = default;

void CodedStreamWriter::Literal(uint8_t byte) {
    State& s = *state_;
    s.Code(s.selector, byte >> 6);
    s.Code(s.literal[byte >> 6], byte);
}

void CodedStreamWriter::Match(uint32_t length, uint32_t distance) {
    State& s = *state_;
    assert(length >= kMinMatch && length <= static_cast<uint32_t>(kMaxMatch) && distance >= 1);
    const MatchKind kind = MatchKindOfLength(length);
    assert(distance <= DistanceLimit(s.limits, kind));
    s.Code(s.selector, static_cast<uint32_t>(kMatchKinds[kind].selector));
    if (kind == kMatchLong) {
        const uint32_t value = length - kMatchKinds[kMatchLong].shortest;
        const int slot = LengthSlotOf(value);
        s.Code(s.length, static_cast<uint32_t>(slot));
        s.encoder.EncodeRaw(value - s.models.slots.lengthBase[slot], kLengthExtraBits[slot]);
    }
    const uint32_t value = distance - 1;
    const int slot = PositionSlotOf(value);
    s.Code(s.position[kind], static_cast<uint32_t>(slot));
    s.encoder.EncodeRaw(value - s.models.slots.positionBase[slot], kPositionExtraBits[slot]);
}

void CodedStreamWriter::EndEntry(uint16_t checksum) {
    state_->encoder.EncodeRaw(checksum, 16);
}

std::vector<uint8_t> CodedStreamWriter::Finish() {
    return state_->encoder.Finish();
}

const ModelSet& CodedStreamWriter::Models() const {
    return state_->models;
}

uint16_t EntryChecksum(std::span<const uint8_t> data) {
    return ChecksumSpan(0, data.data(), data.size());
}

int32_t TableSizeFor(const std::vector<std::span<const uint8_t>>& entries,
                     const EncoderOptions& options) {
    if (options.tableSize >= 0) return options.tableSize;
    constexpr int32_t kLargestUseful = 21;  // 2 MiB: the farthest distance of any slot
    uint64_t total = 0;
    for (const auto& entry : entries) total += entry.size();
    int32_t t = 0;
    while (t < kLargestUseful && (uint64_t{1} << t) < total) ++t;
    return t;
}

std::vector<uint8_t> EncodeStream(const std::vector<std::span<const uint8_t>>& entries,
                                  const EncoderOptions& requested) {
    EncoderOptions options = requested;
    options.tableSize = TableSizeFor(entries, requested);
    const LevelSettings& settings = SettingsFor(options.level);
    const DistanceLimits limits = DistanceLimitsFor(options.tableSize);
    CodedStreamWriter writer(options.tableSize);
    // The stream is solid: a segment of entries is parsed as one sequence, matches never
    // crossing the end of their own entry but free to reach back into earlier ones.
    for (size_t first = 0; first < entries.size();) {
        size_t last = first;
        size_t bytes = 0;
        while (last < entries.size() &&
               (last == first || bytes + entries[last].size() <= kSegmentBytes)) {
            bytes += entries[last++].size();
        }
        const Entries segment(entries.data() + first, last - first);
        first = last;
        if (!BinaryTreeMatchFinder::Supports(bytes)) {
            CodeLiterals(segment, writer);
            continue;
        }
        std::vector<uint8_t> all;
        all.reserve(bytes);
        for (const auto& entry : segment) all.insert(all.end(), entry.begin(), entry.end());
        if (settings.parse != ParseMethod::kOptimal) {
            ParseGreedyOrLazy(all, segment, limits, settings, writer);
        } else if (settings.finder == FinderKind::kBinaryTree) {
            ParseOptimal<BinaryTreeMatchFinder>(all, segment, limits, settings, writer);
        } else {
            ParseOptimal<HashChainMatchFinder>(all, segment, limits, settings, writer);
        }
    }
    return writer.Finish();
}
