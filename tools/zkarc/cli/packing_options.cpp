#include "tools/zkarc/cli/packing_options.h"

#include <cstdio>

void PackingOptions::AddPaths(CLI::App* command, const std::string& help) {
    command->add_option("PATH", options_.inputs,
                        help + "; @FILE stands for the names that FILE lists, one a line");
    command
        ->add_option("-T,--files-from", options_.fileLists,
                     "Also the files and directories that FILE lists, one a line (- reads "
                     "standard input)")
        ->type_name("FILE")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    command->add_flag("--null", options_.nulSeparated,
                      "The -T lists end each name with a NUL byte, not a newline (as find "
                      "-print0 writes them)");
    command
        ->add_option("-C,--directory", options_.directory,
                     "Read the files and directories from below DIR, named as from inside it "
                     "(as tar -C); the archive's name and the lists stay where they are")
        ->type_name("DIR");
    command
        ->add_option("--exclude", options_.excludes,
                     "Leave out the files and directories whose names match PATTERN, at any "
                     "depth (wildcards as for list: *.o, .git, docs/draft*)")
        ->type_name("PATTERN")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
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
    if (options_.inputs.empty() && options_.fileLists.empty()) {
        std::fprintf(stderr,
                     "zkarc: PATH is required: the files and directories, or -T FILE\n"
                     "Try 'zkarc --help' for more information.\n");
        return false;
    }
    return levels_->Resolve(&options_.level);
}
