// The subcommands of zkarc, each added together with the function that runs it: a subcommand
// cannot be added without one, and one that was parsed runs its own.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/zkarc/create/exit_status.h"

class CommandTable {
  public:
    explicit CommandTable(CLI::App& app) : app_(app) {}

    CLI::App* Add(const std::string& name, const std::string& alias, const std::string& description,
                  std::function<int()> run) {
        CLI::App* command = app_.add_subcommand(name, description);
        command->alias(alias);
        commands_.push_back({command, std::move(run)});
        return command;
    }

    // Runs the subcommand that was parsed and answers its exit status. The command line
    // requires exactly one.
    int RunParsed() const {
        for (const auto& [command, run] : commands_) {
            if (command->parsed()) return run();
        }
        return kExitUsage;
    }

    // Whether word names a command or its alias.
    bool Knows(const std::string& word) const {
        for (const auto& entry : commands_) {
            const CLI::App* command = entry.first;
            if (command->check_name(word)) return true;
        }
        return false;
    }

    // "create (c), list (l), ...".
    std::string List() const {
        std::string list;
        for (const auto& entry : commands_) {
            const CLI::App* command = entry.first;
            if (!list.empty()) list += ", ";
            list += command->get_name();
            for (const std::string& alias : command->get_aliases()) list += " (" + alias + ")";
        }
        return list;
    }

  private:
    CLI::App& app_;
    std::vector<std::pair<CLI::App*, std::function<int()>>> commands_;
};
