// The byte source: blocks handed out byte by byte with a refill at each block's end, the end of
// the data, a failing refill, the source over memory, and the decoder reading through a source
// of small blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/common/byte_source.h"
#include "codec/encode/encoder.h"
#include "codec/engine_fixture.h"
#include "support/test_data.h"

namespace {

// A source over a list of blocks: each refill makes the next one current. At block failAt (the
// index the next refill would hand out) the refill fails with failWith, as a source whose read
// failed does; after the last block it answers that there is no more.
struct BlockSource : ByteSource {
    std::vector<std::vector<uint8_t>> blocks;
    size_t nextBlock = 0;
    size_t failAt = SIZE_MAX;
    int32_t failWith = StatusOk;
    int32_t refills = 0;

    explicit BlockSource(std::vector<std::vector<uint8_t>> list) : blocks(std::move(list)) {
        refill = Refill;
    }

    static bool Refill(ByteSource& source) {
        auto& self = static_cast<BlockSource&>(source);
        ++self.refills;
        if (self.nextBlock == self.failAt) {
            self.status = self.failWith;
            TellStatus(self.failWith);
            return false;
        }
        if (self.nextBlock == self.blocks.size()) return false;
        const std::vector<uint8_t>& block = self.blocks[self.nextBlock++];
        self.cursor = block.data();
        self.bytesLeft = static_cast<int32_t>(block.size());
        return true;
    }
};

// Blocks of the given sizes cut from bytes, in order.
std::vector<std::vector<uint8_t>> Cut(std::span<const uint8_t> bytes,
                                      const std::vector<size_t>& sizes) {
    std::vector<std::vector<uint8_t>> blocks;
    size_t at = 0;
    for (size_t size : sizes) {
        blocks.emplace_back(bytes.begin() + at, bytes.begin() + at + size);
        at += size;
    }
    return blocks;
}

// The same, cutting all of bytes into blocks of one size (the last one shorter).
std::vector<std::vector<uint8_t>> CutEvenly(std::span<const uint8_t> bytes, size_t size) {
    std::vector<size_t> sizes;
    for (size_t at = 0; at < bytes.size(); at += size)
        sizes.push_back(std::min(size, bytes.size() - at));
    return Cut(bytes, sizes);
}

// The bytes the source has handed out so far.
size_t Delivered(const BlockSource& source) {
    size_t delivered = 0;
    for (size_t b = 0; b < source.nextBlock; ++b) delivered += source.blocks[b].size();
    return delivered - static_cast<size_t>(std::max(source.bytesLeft, 0));
}

size_t Total(const std::vector<size_t>& sizes) {
    size_t total = 0;
    for (size_t size : sizes) total += size;
    return total;
}

class BlockEnds : public ::testing::TestWithParam<std::vector<size_t>> {};

TEST_P(BlockEnds, EveryByteInOrderWithOneRefillPerBlockThenZerosWithTheStatusKept) {
    const std::vector<size_t>& sizes = GetParam();
    const std::vector<uint8_t> bytes = test_data::PatternBytes(Total(sizes), 7);
    BlockSource source(Cut(bytes, sizes));
    HookRecorder hooks;

    std::vector<uint8_t> got;
    for (size_t i = 0; i < bytes.size(); ++i) got.push_back(NextByte(source));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(source.refills, static_cast<int32_t>(sizes.size()));
    EXPECT_EQ(source.bytesLeft, 0);

    // The end of the data: zeros, no failure, and a count that never runs down.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(NextByte(source), 0) << "fetch " << i;
    EXPECT_EQ(InputStatus(source), StatusOk);
    EXPECT_EQ(source.bytesLeft, 0);
    EXPECT_EQ(hooks.Count('S'), 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BlockEnds,
                         ::testing::Values(std::vector<size_t>{5}, std::vector<size_t>{1, 1, 1},
                                           std::vector<size_t>{3, 1, 4, 1, 5},
                                           std::vector<size_t>{16384, 7}, std::vector<size_t>{}));

struct FailureCase {
    size_t failAt;     // the block whose refill fails
    int32_t failWith;  // the failure's status
};

class RefillFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(RefillFailure, BytesBeforeItThenZerosWithItsStatusToldOnceAndNoFurtherRefill) {
    const FailureCase c = GetParam();
    const std::vector<size_t> sizes{4, 2, 3};
    const std::vector<uint8_t> bytes = test_data::PatternBytes(Total(sizes), 11);
    BlockSource source(Cut(bytes, sizes));
    source.failAt = c.failAt;
    source.failWith = c.failWith;
    HookRecorder hooks;

    const size_t before = Total({sizes.begin(), sizes.begin() + static_cast<ptrdiff_t>(c.failAt)});
    std::vector<uint8_t> got;
    for (size_t i = 0; i < before; ++i) got.push_back(NextByte(source));
    EXPECT_EQ(got,
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(before)));
    EXPECT_EQ(InputStatus(source), StatusOk);

    EXPECT_EQ(NextByte(source), 0);
    EXPECT_EQ(InputStatus(source), c.failWith);
    const int32_t refills = source.refills;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(NextByte(source), 0) << "fetch " << i;
    EXPECT_EQ(source.refills, refills);
    EXPECT_EQ(source.bytesLeft, 0);
    EXPECT_EQ(hooks.Statuses(), std::vector<int32_t>{c.failWith});
}

INSTANTIATE_TEST_SUITE_P(Cases, RefillFailure,
                         ::testing::Values(FailureCase{0, StatusReadError},
                                           FailureCase{1, StatusBadData},
                                           FailureCase{3, StatusCannotOpenVolume}));

class MemorySource : public ::testing::TestWithParam<size_t> {};

TEST_P(MemorySource, ItsBytesThenOneReadErrorAndZeros) {
    const std::vector<uint8_t> bytes = test_data::PatternBytes(GetParam(), 3);
    ByteSource source;
    source.status = StatusBadData;  // a start forgets what the source held before
    StartMemorySource(source, bytes.data(), bytes.size());
    HookRecorder hooks;

    std::vector<uint8_t> got;
    for (size_t i = 0; i < bytes.size(); ++i) got.push_back(NextByte(source));
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(InputStatus(source), StatusOk);
    for (int i = 0; i < 10; ++i) ASSERT_EQ(NextByte(source), 0) << "fetch " << i;
    EXPECT_EQ(InputStatus(source), StatusReadError);
    EXPECT_EQ(hooks.Statuses(), std::vector<int32_t>{StatusReadError});
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemorySource, ::testing::Values(0, 1, 300));

// The decoding loop keeps the source's cursor in locals and gives it back around each refill:
// through blocks of any size it must decode what one block decodes, and stop at the same byte.
class DecodeThroughBlocks : public ::testing::TestWithParam<size_t> {};

TEST_P(DecodeThroughBlocks, SameEntriesAndInputPositionAsOneBlock) {
    const std::vector<std::vector<uint8_t>> entries{test_data::TextBytes(20000, 5),
                                                    test_data::PatternBytes(3000, 9),
                                                    test_data::RandomBytes(700, 2)};
    const std::vector<std::span<const uint8_t>> spans(entries.begin(), entries.end());
    const int32_t tableSize = 12;  // smaller than the entries: flushes inside the loop
    const std::vector<uint8_t> stream = EncodeStream(spans, {tableSize, 2});

    BlockSource source(CutEvenly(stream, GetParam()));
    Engine e;
    StartInput(e, source);
    InitDecoder(e, tableSize);
    ASSERT_EQ(DecoderStatus(e), StatusOk);
    for (const std::vector<uint8_t>& entry : entries) {
        MemorySink sink;
        const OutputTarget target = sink.Target();
        ASSERT_EQ(DecodeEntry(e, &target, static_cast<uint32_t>(entry.size()), ActivityWrite, "E"),
                  StatusOk);
        EXPECT_EQ(sink.bytes, entry);
    }
    // The input stands where it stands after decoding from one block: no byte handed out twice
    // or passed over.
    TestEngine whole(stream, tableSize);
    for (const std::vector<uint8_t>& entry : entries) {
        MemorySink sink;
        ASSERT_EQ(whole.Decode(static_cast<uint32_t>(entry.size()), sink), StatusOk);
    }
    EXPECT_EQ(Delivered(source), stream.size() - static_cast<size_t>(whole.e.input->bytesLeft));
    EXPECT_EQ(e.reg.value, whole.e.reg.value);
    FreeWindow(e);
    CloseInput(e);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, DecodeThroughBlocks,
                         ::testing::Values(1, 2, 3, 7, 8, 9, 4096));

}  // namespace
