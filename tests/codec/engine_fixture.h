// Shared helpers for the engine tests: a memory sink for flushed bytes, a recorder for the
// three hooks, and a decoder for whole coded streams.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "codec/common/status.h"
#include "codec/decode/engine.h"
#include "support/event_recorder.h"

struct MemorySink {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> writeSizes;
    size_t failAtByte = SIZE_MAX;  // a write reaching past this many bytes falls short

    OutputTarget Target() { return OutputTarget{this, &MemorySink::Write}; }

    static uint32_t Write(void* context, const uint8_t* data, uint32_t count) {
        auto* sink = static_cast<MemorySink*>(context);
        sink->writeSizes.push_back(count);
        uint32_t accepted = count;
        if (sink->bytes.size() + count > sink->failAtByte) {
            accepted = static_cast<uint32_t>(sink->failAtByte -
                                             std::min(sink->failAtByte, sink->bytes.size()));
        }
        sink->bytes.insert(sink->bytes.end(), data, data + accepted);
        return accepted;
    }
};

// Records every hook call while installed; the answers can be scripted.
class HookRecorder : public test_support::EventRecorder {
  public:
    HookRecorder() {
        current_ = this;
        StatusHook = [](int32_t code, void* data) { return current_->RecordStatus(code, data); };
        ActivityHook = [](int32_t code, const char* text) { current_->RecordActivity(code, text); };
        ProgressHook = [](int32_t done, int32_t total) {
            return current_->RecordProgress(done, total);
        };
    }
    ~HookRecorder() {
        StatusHook = nullptr;
        ActivityHook = nullptr;
        ProgressHook = nullptr;
        current_ = nullptr;
    }
    HookRecorder(const HookRecorder&) = delete;
    HookRecorder& operator=(const HookRecorder&) = delete;

  private:
    static inline HookRecorder* current_ = nullptr;
};

// An engine with its own window, released at the end of the test.
struct TestEngine {
    Engine e;
    TestEngine() = default;
    TestEngine(std::span<const uint8_t> stream, int32_t tableSize) { Open(stream, tableSize); }
    ~TestEngine() {
        FreeWindow(e);
        CloseInput(e);
    }
    void Open(std::span<const uint8_t> stream, int32_t tableSize) {
        OpenInputMemory(e, stream.data(), stream.size());
        InitDecoder(e, tableSize);
    }
    // Decodes the next entry into a fresh sink.
    int32_t Decode(uint32_t size, MemorySink& sink, int32_t mode = ActivityWrite,
                   const char* name = "ENTRY") {
        OutputTarget target = sink.Target();
        return DecodeEntry(e, &target, size, mode, name);
    }
};

// Decodes every entry of a coded stream; the results of entries decoded before a failure.
struct DecodeResult {
    int32_t status = 0;
    std::vector<std::vector<uint8_t>> entries;
};

inline DecodeResult DecodeStream(std::span<const uint8_t> stream, int32_t tableSize,
                                 const std::vector<uint32_t>& sizes) {
    TestEngine engine(stream, tableSize);
    DecodeResult result;
    result.status = DecoderStatus(engine.e);
    for (uint32_t size : sizes) {
        if (result.status != 0) break;
        MemorySink sink;
        result.status = engine.Decode(size, sink);
        result.entries.push_back(std::move(sink.bytes));
    }
    return result;
}
