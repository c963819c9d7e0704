// The entry decoding loop, the window actions and the output flush.
#include <atomic>
#include <concepts>
#include <cstring>

#include "codec/common/checksum.h"
#include "codec/common/machine_word.h"
#include "codec/common/symbol_alphabet.h"
#include "codec/decode/bit_ops.h"
#include "codec/decode/engine.h"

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
    entry.checksum = ChecksumSpan(entry.checksum, bytes, count);
    return 0;
}

// The out-of-line part of a match: the byte-by-byte copy that handles every overlap and wrap.
ZK_NOINLINE void CopyMatchSlowly(uint8_t* window, uint32_t mask, uint32_t to, uint32_t distance,
                                 uint32_t length) {
    uint32_t from = (to - distance) & mask;
    for (uint32_t i = 0; i < length; ++i) {
        window[to] = window[from];
        to = (to + 1) & mask;
        from = (from + 1) & mask;
    }
}

template <size_t N>
ZK_ALWAYS_INLINE void Copy(uint8_t* to, const uint8_t* from) {
    uint8_t chunk[N];
    std::memcpy(chunk, from, N);
    std::memcpy(to, chunk, N);
}

// Copies length (3 to 259) bytes from distance back, as if byte after byte in increasing order:
// with a distance below the length the last distance bytes repeat, and a distance equal to the
// storage size leaves the bytes as they are. Nothing outside the length is written: the bytes
// after the write position are the oldest history, which later matches may still copy.
//   - Source and destination apart and neither wrapping: every load reads bytes that the copy
//     does not write, so wide pieces in any order, the last one overlapping its predecessor.
//   - Distance 8 or more, overlapping: 8-byte pieces in increasing order; each piece reads bytes
//     at least 8 behind the ones it writes, which earlier pieces (or earlier symbols) produced.
//   - Distance 1: one byte repeated.
ZK_ALWAYS_INLINE void CopyMatch(uint8_t* window, uint32_t size, uint32_t mask,
                                uint32_t writePosition, uint32_t distance, uint32_t length) {
    const uint32_t to = writePosition;
    if (to >= distance && to + length <= size) {
        uint8_t* out = window + to;
        const uint8_t* in = out - distance;
        if (distance >= length) {
            if (length >= 16) {
                for (uint32_t i = 0; i + 16 < length; i += 16) Copy<16>(out + i, in + i);
                Copy<16>(out + length - 16, in + length - 16);
            } else if (length >= 8) {
                Copy<8>(out, in);
                Copy<8>(out + length - 8, in + length - 8);
            } else if (length >= 4) {
                Copy<4>(out, in);
                Copy<4>(out + length - 4, in + length - 4);
            } else {
                Copy<2>(out, in);
                Copy<2>(out + length - 2, in + length - 2);
            }
            return;
        }
        if (distance >= 8) {
            uint32_t i = 0;
            for (; i + 8 < length; i += 8) Copy<8>(out + i, in + i);
            Copy<8>(out + length - 8, in + length - 8);
            return;
        }
        if (distance == 1) {
            std::memset(out, *in, length);
            return;
        }
    }
    CopyMatchSlowly(window, mask, to, distance, length);
}

}  // namespace

ZK_HOT_LOOP_CALLER int32_t FlushWindow(Engine& e) {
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

namespace {

// The symbols of an entry of size bytes, its state set up in e.entry: StatusOk once the entry's
// bytes are decoded (entry.remaining then tells whether the last match ran past its end), or
// StatusCancelled, StatusOutputFailed or the input status. Inlined into each build of the loop,
// whose machine word it takes for its arithmetic and bit cursor.
template <MachineWord Word>
ZK_ALWAYS_INLINE int32_t DecodeSymbols(Engine& e, int32_t size) {
    EntryDecoder& entry = e.entry;
    ModelSet& models = e.models;
    const SlotTables& slots = models.slots;
    uint8_t* const window = e.window.bytes;
    const uint32_t storage = static_cast<uint32_t>(e.window.size);
    const uint32_t mask = e.window.mask;

    // Locals for the hot state; written back at every flush point and callback. The byte source
    // is reached through the engine each time rather than held in a local: a pointer live across
    // the whole loop takes a register that the symbol steps need (measured: 0.7% more
    // instructions in the extended loop).
    uint32_t low = e.decoder.low;
    uint32_t range = uint32_t{e.decoder.high} - low + 1;
    BitCursor<Word> bits = BitCursor<Word>::Load(e.reg, *e.input, low, range);
    uint32_t writePosition = e.window.writePosition;
    int32_t remaining = size;
    uint16_t countdown = entry.progressCountdown;

    auto writeBack = [&] {
        bits.Store(e.reg, *e.input, low);
        e.decoder.low = static_cast<uint16_t>(low);
        e.decoder.high = static_cast<uint16_t>(low + range - 1);
        e.window.writePosition = writePosition;
        entry.remaining = remaining;
        entry.progressCountdown = countdown;
    };
    auto reload = [&] { bits = BitCursor<Word>::Load(e.reg, *e.input, low, range); };

    while (remaining > 0) {
        if (--countdown == 0) {
            writeBack();
            if (TellProgress(size - remaining, size) == 0) return StatusCancelled;
            countdown = kProgressInterval;
            reload();
        }
        const int32_t selector =
            bits.template Symbol<kSmallModel, true>(low, range, models.selector);
        if (selector < kSelectorMatch3) {
            remaining -= 1;
            window[writePosition] = static_cast<uint8_t>(
                bits.template Symbol<kLiteralBlocks, false>(low, range, models.literal[selector]));
            writePosition = (writePosition + 1) & mask;
        } else {
            const MatchKind kind = MatchKindOfSelector(selector);
            uint32_t length = ShortestLength(kind);
            if (kind == kMatchLong) {
                const int32_t lengthSlot =
                    bits.template Symbol<kLengthBlocks, true>(low, range, models.length);
                length += slots.lengthBase[lengthSlot] + bits.Raw(kLengthExtraBits[lengthSlot]);
            }
            remaining -= static_cast<int32_t>(length);
            const int32_t positionSlot = bits.template Symbol<kPositionBlocks, false>(
                low, range, PositionModel(models, kind));
            const uint32_t distance =
                slots.positionBase[positionSlot] + bits.Raw(kPositionExtraBits[positionSlot]) + 1;
            CopyMatch(window, storage, mask, writePosition, distance, length);
            writePosition = (writePosition + length) & mask;
        }
        // Read through the struct: a local copy measured no faster and adds a register.
        if (remaining > entry.flushThreshold) continue;

        // The unflushed span has reached the storage size minus the longest match.
        writeBack();
        if (e.input->status != StatusOk) {
            e.status = e.input->status;
            return e.status;
        }
        if (FlushWindow(e) != 0) {
            e.status = StatusOutputFailed;
            return StatusOutputFailed;
        }
        reload();
    }
    writeBack();
    return StatusOk;
}

template <MachineWord Word>
ZK_HOT_LOOP int32_t DecodeSymbolsBaseline(Engine& e, int32_t size) {
    return DecodeSymbols<Word>(e, size);
}

// The extended build: only this function is compiled for the extensions (the functions inlined
// into it with it), so nothing that runs on other processors contains their instructions.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define ZK_EXTENDED_LOOP 1
template <MachineWord Word>
__attribute__((target("avx2,bmi,bmi2"))) ZK_HOT_LOOP int32_t DecodeSymbolsExtended(Engine& e,
                                                                                   int32_t size) {
    return DecodeSymbols<Word>(e, size);
}

bool ExtendedLoopRuns() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
           __builtin_cpu_supports("bmi2");
}
#else
#define ZK_EXTENDED_LOOP 0
bool ExtendedLoopRuns() {
    return false;
}
#endif

// The narrow loops are loops of their own only where the target's word is wider: a 32-bit
// build's own loops have the 32-bit word.
inline constexpr bool kNarrowLoops = !std::same_as<NativeWord, NarrowWord>;

std::atomic<int32_t>& ChosenLoop() {
    static std::atomic<int32_t> loop{DefaultDecodingLoop()};
    return loop;
}

// The chosen loop over the symbols of the entry.
int32_t DecodeSymbolsChosen(Engine& e, int32_t size) {
    switch (ChosenLoop().load(std::memory_order_relaxed)) {
#if ZK_EXTENDED_LOOP
        case LoopExtended:
            return DecodeSymbolsExtended<NativeWord>(e, size);
        case LoopNarrowExtended:
            return DecodeSymbolsExtended<NarrowWord>(e, size);
#endif
        case LoopNarrowBaseline:
            return DecodeSymbolsBaseline<NarrowWord>(e, size);
        default:
            return DecodeSymbolsBaseline<NativeWord>(e, size);
    }
}

}  // namespace

bool DecodingLoopAvailable(DecodingLoop loop) {
    switch (loop) {
        case LoopBaseline:
            return true;
        case LoopExtended:
            return ExtendedLoopRuns();
        case LoopNarrowBaseline:
            return kNarrowLoops;
        case LoopNarrowExtended:
            return kNarrowLoops && ExtendedLoopRuns();
    }
    return false;
}

DecodingLoop DefaultDecodingLoop() {
    return ExtendedLoopRuns() ? LoopExtended : LoopBaseline;
}

bool ChooseDecodingLoop(DecodingLoop loop) {
    if (!DecodingLoopAvailable(loop)) return false;
    ChosenLoop().store(loop, std::memory_order_relaxed);
    return true;
}

ZK_HOT_LOOP_CALLER int32_t DecodeEntry(Engine& e, const OutputTarget* output, uint32_t sizeArg,
                                       int32_t mode, const char* name) {
    const int32_t size = static_cast<int32_t>(sizeArg);
    if (TellProgress(0, size) == 0) return StatusCancelled;

    BeginEntry(e, output, sizeArg, mode, name);
    EntryDecoder& entry = e.entry;

    const int32_t status = DecodeSymbolsChosen(e, size);
    if (status != StatusOk) return status;
    const int32_t remaining = entry.remaining;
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
