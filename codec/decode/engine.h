// The decoding engine's state and its operations.
//
// All state is in plain structs collected in one Engine. The programs use the single
// process-wide instance (TheEngine()); tests, fuzz targets and the writer's read-back make their
// own. The engine reports upwards only through the hooks of codec/common/status.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/common/byte_source.h"
#include "codec/common/model.h"
#include "codec/common/status.h"
#include "codec/decode/output_target.h"

// The 32-bit shift register through which every coded bit passes.
//   bits 31..16: the arithmetic decoder's code value
//   bits 15..8 : the input byte being consumed, unconsumed bits at the top
//   bits  7..0 : sentinel, one set bit counting the bits already consumed from that byte
struct BitRegister {
    uint32_t value = 0;
};

// The interval of the 16-bit arithmetic decoder; its code value lives in the register.
struct ArithmeticDecoder {
    uint16_t low = 0;
    uint16_t high = 0xFFFF;
};

// The circular history window, which is both the LZ77 dictionary and the output buffer.
// Its storage can be larger than 2^tableSize (see WindowStorageSize in model.h); distances
// and the decoded bytes are the same either way.
struct HistoryWindow {
    uint8_t* bytes = nullptr;
    int32_t size = 0;  // bytes of storage, a power of two
    uint32_t mask = 0;
    uint32_t writePosition = 0;
};

inline constexpr uint32_t kFlushPieceSize = 61440;   // largest single write of a flush
inline constexpr uint16_t kProgressInterval = 2048;  // symbols between progress reports

// The state of the entry being decoded.
struct EntryDecoder {
    int32_t remaining = 0;
    int32_t flushThreshold = 0;
    const OutputTarget* output = nullptr;  // nullptr: passed over
    int32_t mode = 0;                      // activity code told at every flush
    const char* name = nullptr;            // borrowed for the call
    uint16_t checksum = 0;
    uint32_t flushStart = 0;
    // Symbols until the next progress report. Never reset: it runs on across entries and
    // archives, and wraps to 65535 after a cancellation left it at 0.
    uint16_t progressCountdown = kProgressInterval;
};

// Where the window's storage comes from: the caller's allocator (the programs take the
// platform's), or the C heap when none is given. allocate answers nullptr when memory is short.
struct WindowMemory {
    void* (*allocate)(size_t size) = nullptr;
    void (*release)(void* block) = nullptr;
};

struct Engine {
    // The source the coded bytes come from, the caller's (StartInput), or the engine's own
    // memory source (OpenInputMemory). nullptr before the first start and after CloseInput.
    ByteSource* input = nullptr;
    ByteSource memory;
    WindowMemory windowMemory;
    BitRegister reg;
    ArithmeticDecoder decoder;
    ModelSet models;
    HistoryWindow window;
    EntryDecoder entry;
    int32_t status = StatusOk;  // the decoder status
};

// The process-wide engine used by ArchiveReader.
Engine& TheEngine();

// ---- Input and bit register -----------------------------------------------------------------
// Takes source as the engine's input (it must outlive the decoding), resets the decoder's
// interval and, if the source's status is StatusOk, primes the bit register with its first
// three bytes.
void StartInput(Engine& e, ByteSource& source);
// The same over bytes in memory, through the engine's own memory source.
void OpenInputMemory(Engine& e, const uint8_t* data, size_t size);
// Lets go of the input; the source itself is its owner's to close.
void CloseInput(Engine& e);

void PrimeRegister(Engine& e);
// Whole bytes for the header and directory; valid only before the first coded bit.
void ReadBytes(Engine& e, void* destination, int32_t count);
// The next count (0 to 32) raw bits, most significant first.
uint32_t ReadBits(Engine& e, int32_t count);
// Moves the next stream bit into the code value.
void ShiftCode(Engine& e);

// ---- Arithmetic decoder and models ----------------------------------------------------------
int16_t DecodeTarget(const Engine& e, uint32_t total);
void NarrowRange(Engine& e, uint32_t lowCount, uint32_t highCount, uint32_t total);
// Decodes one symbol with the model and updates the model.
int32_t DecodeSymbol(Engine& e, AdaptiveModel& model);

// ---- Set-up ---------------------------------------------------------------------------------
// Sets the models, slot tables and window up for a table size; the result is the decoder
// status (a copy of the input status, or StatusNoMemory when the window cannot be had or the
// table size is 31 or more).
void InitDecoder(Engine& e, int32_t tableSize);
void FreeWindow(Engine& e);

// ---- Entries --------------------------------------------------------------------------------
// Decodes the next entry of the stream to output (nullptr: passed over). Returns StatusOk or
// StatusOutputFailed, StatusBadData, StatusWriteFailed, StatusCancelled, StatusChecksumMismatch
// or the input status.
int32_t DecodeEntry(Engine& e, const OutputTarget* output, uint32_t size, int32_t mode,
                    const char* name);
// Sets the entry state up for decoding the next entry of the stream (nullptr output: passed over).
void BeginEntry(Engine& e, const OutputTarget* output, uint32_t size, int32_t mode,
                const char* name);
// Writes the bytes produced since the last flush and folds them into the checksum.
// 0 on success, -1 when a write fell short.
int32_t FlushWindow(Engine& e);

// DecodeEntry's loop is built twice on x86: for the target's baseline, and for processors with
// AVX2 and BMI2, where the same steps take fewer instructions (three-operand vector forms,
// shifts by any register). A 64-bit build builds both once more with the arithmetic, bit
// cursor and search masks of a 32-bit word, as the 32-bit build runs them: the narrow loops,
// there so that tests and fuzz targets run that code on machines that cannot run 32-bit
// programs. The same bytes, statuses and notifications come out of all of them. DecodeEntry
// runs the extended loop of the target's word where the processor has those extensions, the
// baseline otherwise, unless another loop is chosen.
enum DecodingLoop : int32_t {
    LoopBaseline = 0,
    LoopExtended = 1,
    LoopNarrowBaseline = 2,
    LoopNarrowExtended = 3,
};
inline constexpr DecodingLoop kDecodingLoops[] = {LoopBaseline, LoopExtended, LoopNarrowBaseline,
                                                  LoopNarrowExtended};
// Whether this build on this processor has the loop: the extended ones need the extensions, the
// narrow ones a build with a wider word.
bool DecodingLoopAvailable(DecodingLoop loop);
// The loop DecodeEntry runs from now on, process-wide; false (and no change) when it cannot run.
bool ChooseDecodingLoop(DecodingLoop loop);
// The loop DecodeEntry runs unless another is chosen.
DecodingLoop DefaultDecodingLoop();

inline int32_t DecoderStatus(const Engine& e) {
    return e.status;
}
