// The entry decoding loop, the window actions and the output flush.
#include <cstring>

#include "codec/bit_ops.h"
#include "codec/engine.h"

namespace {

// Writes count bytes in pieces of at most kFlushPieceSize, one write call each; stops at the
// first call that fails or falls short. Returns the bytes written.
uint32_t WriteAll(const OutputTarget& output, const uint8_t* data, uint32_t count) {
    uint32_t total = 0;
    while (total < count) {
        const uint32_t piece = count - total < kFlushPieceSize ? count - total : kFlushPieceSize;
        const uint32_t written = output.write(output.context, data + total, piece);
        total += written <= piece ? written : 0;
        if (written != piece) break;
    }
    return total;
}

// Writes one span of the window (no wrapping) and folds it into the checksum.
int32_t EmitSpan(Engine& e, uint32_t offset, uint32_t count) {
    if (count == 0) return 0;
    const uint8_t* bytes = e.window.bytes + offset;
    EntryDecoder& entry = e.entry;
    if (entry.output != nullptr && WriteAll(*entry.output, bytes, count) < count) {
        e.status = StatusWriteFailed;
        const char* nameRef = entry.name;
        TellStatus(StatusWriteFailed, &nameRef);
        return -1;
    }
    uint16_t checksum = entry.checksum;
    for (uint32_t i = 0; i < count; ++i) checksum = ChecksumStep(checksum, bytes[i]);
    entry.checksum = checksum;
    return 0;
}

// The out-of-line part of a match: the byte-by-byte copy that handles overlap and wrapping.
void CopyMatchSlow(uint8_t* window, uint32_t mask, uint32_t& writePosition, uint32_t distance,
                   uint32_t length) {
    uint32_t to = writePosition;
    uint32_t from = (to - distance) & mask;
    for (uint32_t i = 0; i < length; ++i) {
        window[to] = window[from];
        to = (to + 1) & mask;
        from = (from + 1) & mask;
    }
    writePosition = to;
}

// Copies length bytes from distance back. Byte order is strictly increasing, so overlapping
// copies repeat the last distance bytes; a distance equal to the storage size leaves the bytes
// as they are.
inline void CopyMatch(uint8_t* window, uint32_t mask, uint32_t& writePosition, uint32_t distance,
                      uint32_t length) {
    const uint32_t to = writePosition;
    const uint32_t from = (to - distance) & mask;
    if (distance >= length && to + length <= mask && from + length <= mask) {
        std::memmove(window + to, window + from, length);
        writePosition = to + length;
        return;
    }
    CopyMatchSlow(window, mask, writePosition, distance, length);
}

}  // namespace

int32_t FlushWindow(Engine& e) {
    EntryDecoder& entry = e.entry;
    const uint32_t writePosition = e.window.writePosition;
    if (writePosition == entry.flushStart) return 0;
    TellActivity(entry.mode, entry.name);
    if (writePosition > entry.flushStart) {
        if (EmitSpan(e, entry.flushStart, writePosition - entry.flushStart) != 0) return -1;
    } else {
        const uint32_t size = static_cast<uint32_t>(e.window.size);
        if (EmitSpan(e, entry.flushStart, size - entry.flushStart) != 0) return -1;
        if (EmitSpan(e, 0, writePosition) != 0) return -1;
    }
    entry.flushStart = writePosition;
    entry.flushThreshold = entry.remaining - e.window.size + kMaxMatch;
    return 0;
}

int32_t DecodeEntry(Engine& e, const OutputTarget* output, uint32_t sizeArg, int32_t mode,
                    const char* name) {
    const int32_t size = static_cast<int32_t>(sizeArg);
    if (TellProgress(0, size) == 0) return StatusCancelled;

    EntryDecoder& entry = e.entry;
    entry.checksum = 0;
    entry.mode = mode;
    entry.name = name;
    entry.remaining = size;
    entry.output = output;
    entry.flushStart = e.window.writePosition;
    entry.flushThreshold = size - e.window.size + kMaxMatch;

    ModelSet& models = e.models;
    const SlotTables& slots = models.slots;
    uint8_t* const window = e.window.bytes;
    const uint32_t mask = e.window.mask;
    InputStream& in = e.input;

    // Locals for the hot state; written back at every flush point and callback.
    BitCursor bits{e.reg.value, in.cursor, in.bytesLeft};
    uint32_t low = e.decoder.low;
    uint32_t high = e.decoder.high;
    uint32_t writePosition = e.window.writePosition;
    int32_t remaining = size;
    uint16_t countdown = entry.progressCountdown;

    auto writeBack = [&] {
        bits.Store(e.reg.value, in.cursor, in.bytesLeft);
        e.decoder.low = static_cast<uint16_t>(low);
        e.decoder.high = static_cast<uint16_t>(high);
        e.window.writePosition = writePosition;
        entry.remaining = remaining;
        entry.progressCountdown = countdown;
    };

    while (remaining > 0) {
        if (--countdown == 0) {
            writeBack();
            if (TellProgress(size - remaining, size) == 0) return StatusCancelled;
            countdown = kProgressInterval;
        }
        const int32_t selector = bits.Symbol(in, low, high, models.selector);
        if (selector < kSelectorMatch3) {
            remaining -= 1;
            window[writePosition] =
                static_cast<uint8_t>(bits.Symbol(in, low, high, models.literal[selector]));
            writePosition = (writePosition + 1) & mask;
        } else {
            uint32_t length;
            AdaptiveModel* positionModel;
            if (selector == kSelectorMatch3) {
                length = 3;
                positionModel = &models.nearPosition;
            } else if (selector == kSelectorMatch4) {
                length = 4;
                positionModel = &models.middlePosition;
            } else {
                const int32_t lengthSlot = bits.Symbol(in, low, high, models.length);
                length = slots.lengthBase[lengthSlot] + bits.Raw(in, kLengthExtraBits[lengthSlot]) +
                         kMinLongMatch;
                positionModel = &models.farPosition;
            }
            remaining -= static_cast<int32_t>(length);
            const int32_t positionSlot = bits.Symbol(in, low, high, *positionModel);
            const uint32_t distance = slots.positionBase[positionSlot] +
                                      bits.Raw(in, kPositionExtraBits[positionSlot]) + 1;
            CopyMatch(window, mask, writePosition, distance, length);
        }
        if (remaining > entry.flushThreshold) continue;

        // The unflushed span has reached the storage size minus the longest match.
        writeBack();
        if (in.status != StatusOk) {
            e.status = in.status;
            return e.status;
        }
        if (FlushWindow(e) != 0) {
            e.status = StatusOutputFailed;
            return StatusOutputFailed;
        }
    }
    writeBack();

    if (remaining < 0) {
        e.status = StatusBadData;
        TellStatus(StatusBadData);
        return StatusBadData;
    }
    if (FlushWindow(e) != 0) {
        e.status = StatusWriteFailed;
        return StatusWriteFailed;
    }
    if (ReadBits(e, 16) != entry.checksum) {
        e.status = StatusChecksumMismatch;
        TellStatus(StatusChecksumMismatch);
        return StatusChecksumMismatch;
    }
    if (TellProgress(size, size) == 0) return StatusCancelled;
    return StatusOk;
}
