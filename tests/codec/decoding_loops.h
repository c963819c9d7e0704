// The builds of DecodeEntry's loop that run on this processor, for the tests and the fuzz target
// that hold each of them against the reference decoder.
#pragma once

#include <vector>

#include "codec/decode/engine.h"

inline std::vector<DecodingLoop> AvailableDecodingLoops() {
    std::vector<DecodingLoop> loops;
    for (DecodingLoop loop : kDecodingLoops) {
        if (DecodingLoopAvailable(loop)) loops.push_back(loop);
    }
    return loops;
}

inline const char* DecodingLoopName(DecodingLoop loop) {
    switch (loop) {
        case LoopBaseline:
            return "baseline loop";
        case LoopExtended:
            return "extended loop";
        case LoopNarrowBaseline:
            return "narrow baseline loop";
        case LoopNarrowExtended:
            return "narrow extended loop";
    }
    return "unknown loop";
}

// Gives DecodeEntry its own choice of loop back at the end of the scope.
class RestoreDecodingLoop {
  public:
    RestoreDecodingLoop() = default;
    ~RestoreDecodingLoop() { ChooseDecodingLoop(DefaultDecodingLoop()); }
    RestoreDecodingLoop(const RestoreDecodingLoop&) = delete;
    RestoreDecodingLoop& operator=(const RestoreDecodingLoop&) = delete;
};
