// The compression level options of create and sfx: -1 ... -9 and --best, the last one given
// winning; -0 is refused (every level compresses).
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <utility>
#include <vector>

class LevelOptions {
  public:
    // Adds the options to command.
    explicit LevelOptions(CLI::App* command);
    // After parsing: the level given last into *level (left as it is when none was given).
    // false, with the reason printed, when -0 was given.
    bool Resolve(int32_t* level) const;

  private:
    CLI::App* command_;
    std::vector<std::pair<CLI::Option*, int32_t>> options_;
    CLI::Option* zero_ = nullptr;
};
