// The compression levels: one row per level, from the fastest (level 1) to the strongest (the
// last row). The count of levels, the strongest level and the settings of each come from here.
#pragma once

#include <cstdint>
#include <iterator>

enum class ParseMethod { kGreedy, kLazy, kOptimal };
enum class FinderKind { kHashChain, kBinaryTree };

struct LevelSettings {
    ParseMethod parse;
    FinderKind finder;
    uint32_t searchDepth;  // hash chains: candidates per search; binary tree: steps
    uint32_t niceLength;   // a match this long ends the search
    uint32_t reach;        // farthest distance searched (kWholeWindow: the window)
    uint32_t blockSize;    // optimal parse: positions per pricing
    int passes;            // optimal parse: 2 prices each block again halfway along
};

inline constexpr uint32_t kWholeWindow = 0;

// From fast greedy parsing to the full optimal parse. The default level takes the optimal parse
// with a short tree search over the nearest 1 MiB (a tree half the size stays better in the
// caches): within about 4 percent of the strongest level in size, in under half its time.
inline constexpr LevelSettings kLevels[] = {
    {ParseMethod::kGreedy, FinderKind::kHashChain, 2, 16, kWholeWindow, 0, 1},
    {ParseMethod::kGreedy, FinderKind::kHashChain, 8, 32, kWholeWindow, 0, 1},
    {ParseMethod::kLazy, FinderKind::kHashChain, 16, 48, kWholeWindow, 0, 1},
    {ParseMethod::kOptimal, FinderKind::kHashChain, 8, 32, kWholeWindow, 2048, 1},
    {ParseMethod::kOptimal, FinderKind::kBinaryTree, 6, 32, (1u << 19) - 1, 2048, 1},
    {ParseMethod::kOptimal, FinderKind::kBinaryTree, 8, 48, (1u << 20) - 1, 2048, 1},
    {ParseMethod::kOptimal, FinderKind::kBinaryTree, 16, 64, kWholeWindow, 2048, 1},
    {ParseMethod::kOptimal, FinderKind::kBinaryTree, 48, 128, kWholeWindow, 4096, 1},
    {ParseMethod::kOptimal, FinderKind::kBinaryTree, 256, 259, kWholeWindow, 4096, 2},
};

inline constexpr int32_t kLevelCount = static_cast<int32_t>(std::size(kLevels));
inline constexpr int32_t kFastestLevel = 1;
inline constexpr int32_t kBestLevel = kLevelCount;
inline constexpr int32_t kDefaultLevel = 6;
static_assert(kDefaultLevel >= kFastestLevel && kDefaultLevel <= kBestLevel);

// The settings of a level; levels outside kFastestLevel..kBestLevel are clamped.
constexpr const LevelSettings& SettingsFor(int32_t level) {
    const int32_t clamped = level < kFastestLevel ? kFastestLevel
                            : level > kBestLevel  ? kBestLevel
                                                  : level;
    return kLevels[clamped - kFastestLevel];
}
