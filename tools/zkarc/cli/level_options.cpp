#include "tools/zkarc/cli/level_options.h"

#include <cstdio>
#include <string>

#include "codec/encode/levels.h"

LevelOptions::LevelOptions(CLI::App* command) : command_(command) {
    const std::string bestOption = "-" + std::to_string(kBestLevel);
    for (int level = kFastestLevel; level <= kBestLevel; ++level) {
        const std::string description = level == kFastestLevel ? "Fastest compression"
                                        : level == kBestLevel  ? "Strongest compression"
                                        : level == kDefaultLevel
                                            ? "Compression level " + std::to_string(kDefaultLevel) +
                                                  " (default): within a few percent of " +
                                                  bestOption + " in less than half its time"
                                            : "Compression level";
        options_.emplace_back(command->add_flag("-" + std::to_string(level), description), level);
    }
    // CLI11 takes a flag's description as an lvalue.
    const std::string bestDescription = "Strongest compression (same as " + bestOption + ")";
    options_.emplace_back(command->add_flag("--best", bestDescription), kBestLevel);
    const std::string zeroDescription = "Not available: every level compresses (see -1)";
    zero_ = command->add_flag("-0", zeroDescription);
}

bool LevelOptions::Resolve(int32_t* level) const {
    if (zero_->count() > 0) {
        std::fprintf(stderr,
                     "zkarc: -0 (storing without compression) is not available; the levels are "
                     "-1 (fastest) to -%d (strongest)\n",
                     static_cast<int>(kBestLevel));
        return false;
    }
    for (const CLI::Option* given : command_->parse_order()) {
        for (const auto& [option, value] : options_) {
            if (option == given) *level = value;
        }
    }
    return true;
}
