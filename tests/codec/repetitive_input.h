// Test input for the encoder: random printable bytes with repeats copied from near and far back.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// n bytes; a quarter of the repeats reach up to farReach back, the others up to 5000.
inline std::vector<uint8_t> Repetitive(size_t n, uint32_t seed, size_t farReach = 3000000) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        if (v.size() > 16 && rng() % 3 != 0) {
            // One draw per statement: the order of draws within an expression is unspecified.
            const size_t reach = rng() % 4 == 0 ? farReach : 5000;
            const size_t distance = 1 + rng() % std::min<size_t>(v.size(), reach);
            const size_t longest = rng() % 8 == 0 ? 300 : 12;
            const size_t length = 3 + rng() % longest;
            for (size_t i = 0; i < length; ++i) v.push_back(v[v.size() - distance]);
        } else {
            v.push_back(static_cast<uint8_t>(rng() % 64 + 32));
        }
    }
    v.resize(n);
    return v;
}
