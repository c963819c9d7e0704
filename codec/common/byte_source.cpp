#include "codec/common/byte_source.h"

#include <climits>

namespace {

// Gives up on the source's bytes: every later fetch comes back to RefillByte, which answers 0.
// Keeping the count at 0 rather than letting it run down stops it from ever wrapping, however
// many zeros are fetched.
uint8_t NoMoreBytes(ByteSource& source) {
    source.bytesLeft = 0;
    return 0;
}

}  // namespace

void StartMemorySource(ByteSource& source, const uint8_t* data, size_t size) {
    source.status = StatusOk;
    source.refill = nullptr;
    source.cursor = data;
    source.bytesLeft =
        size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

uint8_t RefillByte(ByteSource& source) {
    if (source.status != StatusOk) return NoMoreBytes(source);
    if (source.refill == nullptr) {
        source.status = StatusReadError;  // the one block has ended
        TellStatus(StatusReadError);
        return NoMoreBytes(source);
    }
    if (!source.refill(source)) return NoMoreBytes(source);
    --source.bytesLeft;
    return *source.cursor++;
}
