// The input stream over volume files split at places the fuzzer chooses. Byte 0: the number
// of volumes (1 to 8); then one byte per further volume for its share of the payload and one
// flags byte (bit k set: volume k + 2 carries a wrong number). With right numbers and no
// volume that holds only its number, the bytes must come back unchanged.
#include <cstdint>
#include <vector>

#include "fuzz_scratch.h"
#include "input/input_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int volumes = 1 + data[0] % 8;
    if (size < static_cast<size_t>(1 + volumes)) return 0;
    const uint8_t wrongNumbers = data[volumes];
    const uint8_t* payload = data + 1 + volumes;
    const size_t payloadSize = size - 1 - volumes;

    // Cut points from the share bytes, in order.
    std::vector<size_t> cuts = {0};
    for (int v = 1; v < volumes; ++v) {
        const size_t cut = cuts.back() + (payloadSize - cuts.back()) * data[v] / 256;
        cuts.push_back(cut);
    }
    cuts.push_back(payloadSize);

    const auto& dir = fuzz::ScratchDirectory();
    bool clean = true;
    std::vector<std::filesystem::path> written;
    for (int v = 0; v < volumes; ++v) {
        std::vector<uint8_t> bytes;
        const int number = v + 1;
        if (v > 0) {
            const bool wrong = (wrongNumbers >> ((v - 1) & 7)) & 1;
            const int stored = wrong ? number + 1 : number;
            bytes.push_back(static_cast<uint8_t>(stored));
            bytes.push_back(static_cast<uint8_t>(stored >> 8));
            if (wrong || cuts[v + 1] == cuts[v]) clean = false;
        }
        bytes.insert(bytes.end(), payload + cuts[v], payload + cuts[v + 1]);
        char name[16];
        std::snprintf(name, sizeof name, v == 0 ? "A.Q" : "A.%03d", number);
        written.push_back(dir / name);
        fuzz::WriteFile(written.back(), bytes.data(), bytes.size());
    }

    InputStream in;
    StreamOpen(in, fuzz::SystemPath(dir / "A.Q").c_str());
    for (size_t i = 0; i < payloadSize + 8; ++i) {
        const uint8_t byte = NextByte(in);
        if (clean && i < payloadSize && byte != payload[i]) __builtin_trap();
        if (in.status != 0 && byte != 0) __builtin_trap();  // a failed stream delivers zeros
    }
    if (clean && in.status == 0 && payloadSize > 0) __builtin_trap();  // the end must be noticed
    StreamClose(in);
    std::error_code ec;
    for (const auto& p : written) std::filesystem::remove(p, ec);
    return 0;
}
