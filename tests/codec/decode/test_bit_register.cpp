#include <gtest/gtest.h>

#include <vector>

#include "codec/engine_fixture.h"

namespace {

uint32_t CodeValue(const Engine& e) {
    return e.reg.value >> 16;
}

TEST(BitRegister, PrimingLoadsThreeBytes) {
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78};
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    EXPECT_EQ(t.e.reg.value, 0x12345601u);
}

TEST(BitRegister, RawBitsLeaveTheCodeValueAndShiftsTakeTheNextBit) {
    const std::vector<uint8_t> data = {0x12, 0x34, 0x56, 0x78};
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    EXPECT_EQ(ReadBits(t.e, 0), 0u);
    EXPECT_EQ(ReadBits(t.e, 4), 5u);
    EXPECT_EQ(CodeValue(t.e), 0x1234u);
    ShiftCode(t.e);  // the fifth bit of 0x56 is 0
    EXPECT_EQ(CodeValue(t.e), 0x2468u);
}

TEST(BitRegister, EveryEighthConsumedBitTakesOneByte) {
    std::vector<uint8_t> data(64, 0xA5);
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    const int32_t leftAfterPriming = t.e.input->bytesLeft;
    // Mixed consumption: 3 raw, 2 shifts, 2 raw, 1 shift = 8 bits.
    ReadBits(t.e, 3);
    ShiftCode(t.e);
    ShiftCode(t.e);
    ReadBits(t.e, 2);
    EXPECT_EQ(t.e.input->bytesLeft, leftAfterPriming);
    ShiftCode(t.e);
    EXPECT_EQ(t.e.input->bytesLeft, leftAfterPriming - 1);
}

TEST(BitRegister, SixteenRawBitsOnAByteBoundaryAreTheNextTwoBytes) {
    const std::vector<uint8_t> data = {0x00, 0x00, 0xBE, 0xEF, 0x01};
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    EXPECT_EQ(ReadBits(t.e, 16), 0xBEEFu);
    EXPECT_EQ(CodeValue(t.e), 0u);
    EXPECT_EQ(ReadBits(t.e, 8), 0x01u);
}

TEST(BitRegister, ByteReadsDeliverTheFileInOrderThreeBytesBehind) {
    std::vector<uint8_t> data(16);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(0x10 + i);
    TestEngine t;
    OpenInputMemory(t.e, data.data(), data.size());
    uint8_t header[8];
    ReadBytes(t.e, header, 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(header[i], data[i]);
    EXPECT_EQ(CodeValue(t.e), 0x1819u);
    EXPECT_EQ((t.e.reg.value >> 8) & 0xFF, 0x1Au);
    EXPECT_EQ(t.e.reg.value & 0xFF, 1u);
}

}  // namespace
