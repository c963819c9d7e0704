// Golden coded streams, stored in tests/codec/decode/golden/ and made once by
// make_golden_streams, decode through the real decoder, each build of its loop that runs on this
// processor, to the bytes their symbols stand for.
// They pin the format from the decoder's side: a change to how the decoder reads (models,
// rebuilds, slots, raw fields, flushes) fails here even when the encoder changed with it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/decoding_loops.h"
#include "codec/digest.h"
#include "codec/engine_fixture.h"
#include "codec/golden_streams.h"

namespace {

struct Expected {
    std::vector<uint32_t> entrySizes;
    uint64_t digest;  // of every entry's bytes in order
};

// As make_golden_streams printed them, computed from the symbols, not by the decoder.
const Expected kExpected[] = {
    {{23000, 0, 31000}, 7786154872505272417u},
    {{2197101, 40000}, 14898228674588314124u},
};
static_assert(std::size(kExpected) == std::size(kGoldenStreams));

std::vector<uint8_t> ReadGolden(const char* file) {
    std::ifstream in(std::string(ZK_GOLDEN_DIR) + "/" + file, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(GoldenStreams, DecodeToTheBytesTheirSymbolsStandFor) {
    RestoreDecodingLoop restore;
    for (DecodingLoop loop : AvailableDecodingLoops()) {
        ASSERT_TRUE(ChooseDecodingLoop(loop));
        SCOPED_TRACE(DecodingLoopName(loop));
        for (size_t i = 0; i < std::size(kGoldenStreams); ++i) {
            const GoldenStream& g = kGoldenStreams[i];
            SCOPED_TRACE(g.file);
            const std::vector<uint8_t> stream = ReadGolden(g.file);
            ASSERT_FALSE(stream.empty());
            HookRecorder hooks;
            const DecodeResult r = DecodeStream(stream, g.tableSize, kExpected[i].entrySizes);
            ASSERT_EQ(r.status, StatusOk);
            ASSERT_EQ(r.entries.size(), kExpected[i].entrySizes.size());
            uint64_t digest = Digest({});
            for (const auto& entry : r.entries) digest = Digest(entry, digest);
            EXPECT_EQ(digest, kExpected[i].digest);
            EXPECT_EQ(hooks.Statuses(), std::vector<int32_t>{});
        }
    }
}

// A flipped bit anywhere in the coded part changes what comes out or fails the checksum.
TEST(GoldenStreams, AFlippedBitIsNoticed) {
    const GoldenStream& g = kGoldenStreams[0];
    std::vector<uint8_t> stream = ReadGolden(g.file);
    ASSERT_GT(stream.size(), 100u);
    RestoreDecodingLoop restore;
    for (DecodingLoop loop : AvailableDecodingLoops()) {
        ASSERT_TRUE(ChooseDecodingLoop(loop));
        SCOPED_TRACE(DecodingLoopName(loop));
        for (size_t at : {size_t{0}, stream.size() / 3, stream.size() / 2}) {
            SCOPED_TRACE(at);
            stream[at] ^= 0x10;
            HookRecorder hooks;
            const DecodeResult r = DecodeStream(stream, g.tableSize, kExpected[0].entrySizes);
            uint64_t digest = Digest({});
            for (const auto& entry : r.entries) digest = Digest(entry, digest);
            EXPECT_TRUE(r.status != StatusOk || digest != kExpected[0].digest);
            stream[at] ^= 0x10;
        }
    }
}

}  // namespace
