// make_golden_streams DIR: writes the golden coded streams of golden_streams.h into DIR and
// prints, for each, its entry sizes and the digest of the bytes it must decode to. The symbols
// are drawn from a seeded generator and coded with CodedStreamWriter; the expected bytes come
// from following the symbols here (a match copies byte after byte from distance back, and
// before the first byte of the stream the window holds zeros), not from the decoder.
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codec/common/symbol_alphabet.h"
#include "codec/digest.h"
#include "codec/encode/encoder.h"
#include "codec/golden_streams.h"

namespace {

class StreamMaker {
  public:
    StreamMaker(int32_t tableSize, uint32_t seed)
        : writer_(tableSize), limits_(DistanceLimitsFor(tableSize)), rng_(seed) {
        InitModels(models_, tableSize);
    }

    void Literal(uint8_t byte) {
        writer_.Literal(byte);
        Put(byte);
    }
    void Match(uint32_t length, uint32_t distance) {
        writer_.Match(length, distance);
        for (uint32_t i = 0; i < length; ++i) {
            const size_t p = history_.size();
            Put(p >= distance ? history_[p - distance] : 0);
        }
    }
    void EndEntry() {
        writer_.EndEntry(EntryChecksum(entry_));
        sizes_.push_back(static_cast<uint32_t>(entry_.size()));
        entry_.clear();
    }

    // A literal: mostly lower-case letters and spaces, now and then any byte.
    void RandomLiteral() {
        const uint32_t r = Draw(16);
        if (r == 0) {
            Literal(static_cast<uint8_t>(Draw(256)));
        } else if (r < 4) {
            Literal(' ');
        } else {
            Literal(static_cast<uint8_t>('a' + Draw(26)));
        }
    }
    // A match of a kind with a length slot and position slot drawn evenly; false when the
    // entry has no room for its length.
    bool RandomMatch(MatchKind kind, uint32_t room) {
        uint32_t length = kMatchKinds[kind].shortest;
        if (kind == kMatchLong) {
            const uint32_t slot = Draw(kLengthSlotCount);
            length += models_.slots.lengthBase[slot] + Draw(1u << kLengthExtraBits[slot]);
            if (length <= room) lengthSlotUsed_[slot] = true;
        }
        if (length > room) return false;
        const uint32_t slots = static_cast<uint32_t>(PositionModel(models_, kind).symbolCount);
        uint32_t distance;
        do {
            const uint32_t slot = Draw(slots);
            distance = models_.slots.positionBase[slot] + Draw(1u << kPositionExtraBits[slot]) + 1;
        } while (distance > DistanceLimit(limits_, kind));
        positionSlotUsed_[kind][PositionSlotOf(distance - 1)] = true;
        Match(length, distance);
        return true;
    }
    // An entry of size bytes: literals (one symbol in literalShare) and matches, two in five
    // of them near, two middle and one long.
    void RandomEntry(size_t size, uint32_t literalShare) {
        static constexpr MatchKind kKinds[] = {kMatchNear, kMatchNear, kMatchMiddle, kMatchMiddle,
                                               kMatchLong};
        while (entry_.size() < size) {
            const uint32_t room = static_cast<uint32_t>(size - entry_.size());
            if (Draw(literalShare) == 0 || !RandomMatch(kKinds[Draw(5)], room)) RandomLiteral();
        }
        EndEntry();
    }

    uint32_t Draw(uint32_t n) { return static_cast<uint32_t>(rng_() % n); }

    bool Write(const std::string& path) {
        const std::vector<uint8_t> stream = writer_.Finish();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()),
                  static_cast<std::streamsize>(stream.size()));
        std::printf("%s: %llu bytes; entries {", path.c_str(),
                    static_cast<unsigned long long>(stream.size()));
        for (size_t i = 0; i < sizes_.size(); ++i) std::printf("%s%u", i ? ", " : "", sizes_[i]);
        std::printf("}; digest %lluu\n", static_cast<unsigned long long>(Digest(history_)));
        int unused = 0;
        for (bool used : lengthSlotUsed_) unused += !used;
        for (int32_t k = 0; k < kMatchKindCount; ++k) {
            const int32_t slots = PositionModel(models_, static_cast<MatchKind>(k)).symbolCount;
            for (int32_t slot = 0; slot < slots; ++slot) unused += !positionSlotUsed_[k][slot];
        }
        std::printf("  slots never used: %d\n", unused);
        // A countdown between the two rhythms' starts tells that the model was rebuilt.
        const ModelSet& models = writer_.Models();
        std::printf(
            "  rebuild countdowns: selector %d, literal %d %d %d %d, length %d, "
            "position %d %d %d\n",
            models.selector.rebuildCountdown, models.literal[0].rebuildCountdown,
            models.literal[1].rebuildCountdown, models.literal[2].rebuildCountdown,
            models.literal[3].rebuildCountdown, models.length.rebuildCountdown,
            models.nearPosition.rebuildCountdown, models.middlePosition.rebuildCountdown,
            models.farPosition.rebuildCountdown);
        return static_cast<bool>(out);
    }

  private:
    void Put(uint8_t byte) {
        history_.push_back(byte);
        entry_.push_back(byte);
    }

    CodedStreamWriter writer_;
    DistanceLimits limits_;
    ModelSet models_;  // only for the slot tables and model sizes
    std::mt19937 rng_;
    std::vector<uint8_t> history_;
    std::vector<uint8_t> entry_;
    std::vector<uint32_t> sizes_;
    bool lengthSlotUsed_[kLengthSlotCount] = {};
    bool positionSlotUsed_[kMatchKindCount][kPositionSlotCount] = {};
};

void MakeMixed(StreamMaker& m) {
    m.RandomEntry(23000, 2);
    m.RandomEntry(0, 2);
    m.RandomEntry(31000, 2);
}

void MakeFar(StreamMaker& m) {
    // A periodic run longer than the window: cheap matches of the longest length at distance 4.
    for (int i = 0; i < 4; ++i) m.RandomLiteral();
    constexpr size_t kRun = (size_t{1} << 21) + 100000;
    size_t done = 4;
    while (done + kMaxMatch <= kRun) {
        m.Match(kMaxMatch, 4);
        done += kMaxMatch;
    }
    m.EndEntry();
    m.RandomEntry(40000, 4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_golden_streams DIR\n");
        return 2;
    }
    for (const GoldenStream& g : kGoldenStreams) {
        StreamMaker maker(g.tableSize, g.seed);
        if (std::string(g.kind) == "far") {
            MakeFar(maker);
        } else {
            MakeMixed(maker);
        }
        if (!maker.Write(std::string(argv[1]) + "/" + g.file)) return 1;
    }
    return 0;
}
