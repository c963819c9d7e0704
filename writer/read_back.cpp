#include "writer/read_back.h"

#include <algorithm>
#include <memory>

#include "codec/common/status.h"
#include "codec/decode/engine.h"
#include "input/cp437.h"
#include "input/input_stream.h"
#include "platform/platform.h"

namespace {

uint32_t DigestWrite(void* context, const uint8_t* data, uint32_t count) {
    static_cast<EntryDigest*>(context)->Add(data, count);
    return count;
}

std::string Reason(int32_t code) {
    return std::string(StatusText(code)) + " (status " + std::to_string(code) + ")";
}

// The engine, its window and the archive's input, released however the check ends.
struct EngineSession {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    std::unique_ptr<InputStream> input = std::make_unique<InputStream>();
    ~EngineSession() {
        FreeWindow(*engine);
        CloseInput(*engine);
        StreamClose(*input);
    }
};

}  // namespace

bool ReadBack(const std::string& path, uint64_t headerSize, int32_t tableSize,
              const std::vector<ArchiveRecord>& records, const std::vector<uint64_t>& digests,
              std::string* error) {
    EngineSession session;
    Engine& e = *session.engine;
    StreamOpen(*session.input, path.c_str());
    e.windowMemory = {platform::AllocateWindow, platform::FreeWindow};
    StartInput(e, *session.input);
    uint8_t skipped[4096];
    for (uint64_t left = headerSize; left > 0 && InputStatus(*session.input) == StatusOk;) {
        const int32_t count = static_cast<int32_t>(std::min<uint64_t>(left, sizeof skipped));
        ReadBytes(e, skipped, count);
        left -= static_cast<uint64_t>(count);
    }
    InitDecoder(e, tableSize);
    if (DecoderStatus(e) != StatusOk) {
        *error = "cannot read it: " + Reason(DecoderStatus(e));
        return false;
    }
    for (size_t k = 0; k < records.size(); ++k) {
        EntryDigest digest;
        OutputTarget target{&digest, DigestWrite};
        const int32_t result = DecodeEntry(e, &target, static_cast<uint32_t>(records[k].size),
                                           ActivityWrite, records[k].name.c_str());
        const std::string name = Cp437ToUtf8(records[k].name);
        if (result != StatusOk) {
            *error = name + " does not decode: " + Reason(result);
            return false;
        }
        if (digest.value() != digests[k]) {
            *error = name + " decodes to other bytes than were stored";
            return false;
        }
    }
    return true;
}
