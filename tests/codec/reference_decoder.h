// The entry loop written out step by step over the engine's one-call-at-a-time primitives
// (DecodeSymbol, ReadBits, a byte-by-byte copy): the yardstick that the fast loop of
// DecodeEntry is held against.
#pragma once

#include <cstdint>

#include "codec/common/status.h"
#include "codec/decode/engine.h"

inline int32_t ReferenceDecodeEntry(Engine& e, const OutputTarget* output, uint32_t sizeArg,
                                    int32_t mode, const char* name) {
    const int32_t size = static_cast<int32_t>(sizeArg);
    if (TellProgress(0, size) == 0) return StatusCancelled;
    BeginEntry(e, output, sizeArg, mode, name);
    EntryDecoder& entry = e.entry;
    ModelSet& models = e.models;
    HistoryWindow& window = e.window;

    while (entry.remaining > 0) {
        if (--entry.progressCountdown == 0) {
            if (TellProgress(size - entry.remaining, size) == 0) return StatusCancelled;
            entry.progressCountdown = kProgressInterval;
        }
        const int32_t selector = DecodeSymbol(e, models.selector);
        if (selector < kSelectorMatch3) {
            entry.remaining -= 1;
            window.bytes[window.writePosition] =
                static_cast<uint8_t>(DecodeSymbol(e, models.literal[selector]));
            window.writePosition = (window.writePosition + 1) & window.mask;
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
                const int32_t slot = DecodeSymbol(e, models.length);
                length = models.slots.lengthBase[slot] + ReadBits(e, kLengthExtraBits[slot]) +
                         kMinLongMatch;
                positionModel = &models.farPosition;
            }
            entry.remaining -= static_cast<int32_t>(length);
            const int32_t slot = DecodeSymbol(e, *positionModel);
            const uint32_t distance =
                models.slots.positionBase[slot] + ReadBits(e, kPositionExtraBits[slot]) + 1;
            uint32_t from = (window.writePosition - distance) & window.mask;
            for (uint32_t i = 0; i < length; ++i) {
                window.bytes[window.writePosition] = window.bytes[from];
                window.writePosition = (window.writePosition + 1) & window.mask;
                from = (from + 1) & window.mask;
            }
        }
        if (entry.remaining > entry.flushThreshold) continue;
        if (e.input->status != StatusOk) {
            e.status = e.input->status;
            return e.status;
        }
        if (FlushWindow(e) != 0) {
            e.status = StatusOutputFailed;
            return StatusOutputFailed;
        }
    }
    if (entry.remaining < 0) {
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
