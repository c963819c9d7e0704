// The options that sfx shares with create, declared once for both: the input PATHs with -T,
// --null, -C and --exclude, -t/--table-size, --comment, -v/--verbose and the compression levels.
// Each part is added by a call of its own, so that a command's own options keep their places
// between them: in the help, and in the order in which missing required options are reported.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "tools/zkarc/cli/level_options.h"
#include "tools/zkarc/create/pack.h"

class PackingOptions {
  public:
    // The options are read into options, which must outlive the parsing and Resolve.
    explicit PackingOptions(PackOptions& options) : options_(options) {}

    // The files and directories (also "@FILE"), -T/--files-from, --null, -C/--directory and
    // --exclude; help says what the command does with them.
    void AddPaths(CLI::App* command, const std::string& help);
    void AddTableSize(CLI::App* command);
    // --comment and -v; verboseHelp says what -v does for the command.
    void AddCommentAndVerbose(CLI::App* command, const std::string& verboseHelp);
    void AddLevels(CLI::App* command);

    // After parsing: the level given last into the options. false, with the reason printed,
    // when -0 was given or no path and no -T list was given.
    bool Resolve() const;

  private:
    PackOptions& options_;
    std::optional<LevelOptions> levels_;
};
