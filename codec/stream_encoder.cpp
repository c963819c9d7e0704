// The coded stream writer and the LZ77 parse over whole entries.
#include <algorithm>
#include <cassert>

#include "codec/arithmetic_encoder.h"
#include "codec/encoder.h"
#include "codec/engine.h"
#include "codec/match_finder.h"
#include "codec/optimal_parser.h"

namespace {

enum class Parse { kGreedy, kLazy, kOptimal };
enum class Finder { kHashChain, kBinaryTree };

struct LevelSettings {
    Parse parse;
    Finder finder;
    uint32_t depth;       // hash chains: candidates per search; binary tree: steps
    uint32_t niceLength;  // a match this long ends the search
    uint32_t reach;       // farthest distance searched (0: the window); less memory to walk
    uint32_t blockSize;   // optimal parse: positions per pricing
    int passes;           // optimal parse: 2 prices each block again halfway along
};

// From fast greedy parsing to the full optimal parse. Level 6, the default, takes the optimal
// parse with a short tree search over the nearest 1 MiB (a tree half the size stays better in
// the caches): within about 4 percent of level 9 in size, in under half its time.
LevelSettings SettingsFor(int level) {
    constexpr uint32_t kWindow = 0;
    static constexpr LevelSettings kLevels[] = {
        {Parse::kGreedy, Finder::kHashChain, 2, 16, kWindow, 0, 1},
        {Parse::kGreedy, Finder::kHashChain, 8, 32, kWindow, 0, 1},
        {Parse::kLazy, Finder::kHashChain, 16, 48, kWindow, 0, 1},
        {Parse::kOptimal, Finder::kHashChain, 8, 32, kWindow, 2048, 1},
        {Parse::kOptimal, Finder::kBinaryTree, 6, 32, (1u << 19) - 1, 2048, 1},
        {Parse::kOptimal, Finder::kBinaryTree, 8, 48, (1u << 20) - 1, 2048, 1},
        {Parse::kOptimal, Finder::kBinaryTree, 16, 64, kWindow, 2048, 1},
        {Parse::kOptimal, Finder::kBinaryTree, 48, 128, kWindow, 4096, 1},
        {Parse::kOptimal, Finder::kBinaryTree, 256, 259, kWindow, 4096, 2},
    };
    return kLevels[std::clamp(level, 1, 9) - 1];
}

uint32_t SearchReach(const DistanceLimits& limits, const LevelSettings& settings) {
    return settings.reach == 0 ? limits.far : std::min(limits.far, settings.reach);
}

// The length that a match of this length and distance can be coded with: each kind reaches its
// own distance (length 3 only near, length 4 only middle, 5 to 259 up to the far limit).
uint32_t UsableLength(const Match& m, const DistanceLimits& limits) {
    if (m.length >= static_cast<uint32_t>(kMinLongMatch) && m.distance <= limits.far) {
        return m.length;
    }
    if (m.length >= 4 && m.distance <= limits.middle) return 4;
    if (m.length >= 3 && m.distance <= limits.near) return 3;
    return 0;
}

// The longest match that can be coded among those found (the nearest among equals).
Match BestMatch(const Match* matches, int count, const DistanceLimits& limits) {
    Match best{0, 0};
    for (int k = 0; k < count; ++k) {
        const uint32_t usable = UsableLength(matches[k], limits);
        if (usable > best.length) best = {usable, matches[k].distance};
    }
    return best;
}

using Entries = std::span<const std::span<const uint8_t>>;

// Greedy or one-step lazy parse over hash chains: take the longest match at each position,
// or (lazy) a literal first when the next position has a longer one.
void ParseGreedy(const std::vector<uint8_t>& all, Entries entries, const DistanceLimits& limits,
                 const LevelSettings& settings, CodedStreamWriter& writer) {
    HashChainMatchFinder finder(all.data(), all.size(), SearchReach(limits, settings),
                                settings.niceLength, settings.depth);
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
            if (match.length < 3) {
                writer.Literal(all[p]);
                ++p;
                continue;
            }
            size_t inserted = p + 1;
            if (settings.parse == Parse::kLazy && match.length < settings.niceLength &&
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

template <class Finder>
void ParseOptimal(const std::vector<uint8_t>& all, Entries entries, const DistanceLimits& limits,
                  const LevelSettings& settings, CodedStreamWriter& writer) {
    OptimalParser<Finder> parser(
        all.data(), all.size(), limits, SearchReach(limits, settings),
        {settings.niceLength, settings.depth, settings.blockSize, settings.passes});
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
    Coded selector, literal[4], length, farPosition, nearPosition, middlePosition;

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
    s.Bind(s.farPosition, s.models.farPosition, 0);
    s.Bind(s.nearPosition, s.models.nearPosition, 0);
    s.Bind(s.middlePosition, s.models.middlePosition, 0);
}

CodedStreamWriter::~CodedStreamWriter() = default;

void CodedStreamWriter::Literal(uint8_t byte) {
    State& s = *state_;
    s.Code(s.selector, byte >> 6);
    s.Code(s.literal[byte >> 6], byte);
}

void CodedStreamWriter::Match(uint32_t length, uint32_t distance) {
    State& s = *state_;
    assert(length >= 3 && length <= static_cast<uint32_t>(kMaxMatch) && distance >= 1);
    State::Coded* position;
    if (length == 3) {
        assert(distance <= s.limits.near);
        s.Code(s.selector, kSelectorMatch3);
        position = &s.nearPosition;
    } else if (length == 4) {
        assert(distance <= s.limits.middle);
        s.Code(s.selector, kSelectorMatch4);
        position = &s.middlePosition;
    } else {
        assert(distance <= s.limits.far);
        s.Code(s.selector, kSelectorLongMatch);
        const uint32_t value = length - kMinLongMatch;
        const int slot = LengthSlotOf(value);
        s.Code(s.length, static_cast<uint32_t>(slot));
        s.encoder.EncodeRaw(value - s.models.slots.lengthBase[slot], kLengthExtraBits[slot]);
        position = &s.farPosition;
    }
    const uint32_t value = distance - 1;
    const int slot = PositionSlotOf(value);
    s.Code(*position, static_cast<uint32_t>(slot));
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
    const LevelSettings settings = SettingsFor(options.level);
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
        if (settings.parse != Parse::kOptimal) {
            ParseGreedy(all, segment, limits, settings, writer);
        } else if (settings.finder == Finder::kBinaryTree) {
            ParseOptimal<BinaryTreeMatchFinder>(all, segment, limits, settings, writer);
        } else {
            ParseOptimal<HashChainMatchFinder>(all, segment, limits, settings, writer);
        }
    }
    return writer.Finish();
}
