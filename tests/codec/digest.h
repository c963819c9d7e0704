// FNV-1a (64 bits) over bytes: a fingerprint of a coded stream or of decoded data.
#pragma once

#include <cstdint>
#include <span>

inline uint64_t Digest(std::span<const uint8_t> bytes, uint64_t h = 1469598103934665603u) {
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211u;
    return h;
}
