#include "tools/zkarc/packing_options.h"

void PackingOptions::AddPaths(CLI::App* command, const std::string& help) {
    command->add_option("PATH", options_.inputs, help)->required();
}

void PackingOptions::AddTableSize(CLI::App* command) {
    command
        ->add_option("-t,--table-size", options_.tableSize,
                     "Window of 2^N bytes (default: the smallest that holds the input, at most 21)")
        ->check(CLI::Range(0, 30));
}

void PackingOptions::AddCommentAndVerbose(CLI::App* command, const std::string& verboseHelp) {
    command->add_option("--comment", options_.comment, "A comment for every entry");
    command->add_flag("-v,--verbose", options_.verbose, verboseHelp);
}

void PackingOptions::AddLevels(CLI::App* command) {
    levels_.emplace(command);
}

bool PackingOptions::Resolve() const {
    return levels_->Resolve(&options_.level);
}
