// The tests' input data: bytes of known kinds, the same for the same seed on every build.
// Random bytes do not compress; text and repeats give the coder every kind of symbol.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace test_data {

// Bytes from a linear congruential sequence: cheap, and the same in every test that names
// the seed.
inline std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed;
    for (uint8_t& b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// Bytes that do not compress, drawn from rng (which goes on for the caller's next draw).
inline std::vector<uint8_t> RandomBytes(size_t n, std::mt19937& rng) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}
inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    return RandomBytes(n, rng);
}

// Words of an update's notes and line breaks: text with short repeats.
inline std::vector<uint8_t> TextBytes(size_t n, uint32_t seed) {
    static const char* kWords[] = {"update ",  "file ",  "window ",   "the ",
                                   "archive ", "entry ", "Tamberly ", "version ",
                                   "\r\n",     "data ",  "match ",    "1.00 "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const std::string w = kWords[rng() % std::size(kWords)];
        v.insert(v.end(), w.begin(), w.end());
    }
    v.resize(n);
    return v;
}

// A random unit of period bytes, repeated: matches of every length at distance period.
inline std::vector<uint8_t> PeriodicBytes(size_t n, size_t period, uint32_t seed) {
    const std::vector<uint8_t> unit = RandomBytes(period, seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = unit[i % period];
    return v;
}

// How far RepetitiveBytes copies from and what it writes between its copies.
struct Repeats {
    size_t nearReach = 5000;        // three quarters of the repeats reach up to this far back
    size_t farReach = 3000000;      // the others up to this far
    bool someWideLiterals = false;  // a fifth of the literals from all 256 values, not 64
};

// Printable bytes with repeats copied from near and far back, drawn from rng.
inline std::vector<uint8_t> RepetitiveBytes(size_t n, std::mt19937& rng, Repeats shape = {}) {
    std::vector<uint8_t> v;
    while (v.size() < n) {
        if (v.size() > 16 && rng() % 3 != 0) {
            // One draw per statement: the order of draws within an expression is unspecified.
            const size_t reach = rng() % 4 == 0 ? shape.farReach : shape.nearReach;
            const size_t distance = 1 + rng() % std::min<size_t>(v.size(), reach);
            const size_t longest = rng() % 8 == 0 ? 300 : 12;
            const size_t length = 3 + rng() % longest;
            for (size_t i = 0; i < length; ++i) v.push_back(v[v.size() - distance]);
        } else if (shape.someWideLiterals && rng() % 5 == 0) {
            v.push_back(static_cast<uint8_t>(rng()));
        } else {
            v.push_back(static_cast<uint8_t>(rng() % 64 + 32));
        }
    }
    v.resize(n);
    return v;
}
inline std::vector<uint8_t> RepetitiveBytes(size_t n, uint32_t seed, Repeats shape = {}) {
    std::mt19937 rng(seed);
    return RepetitiveBytes(n, rng, shape);
}

}  // namespace test_data
