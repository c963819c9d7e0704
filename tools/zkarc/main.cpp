// zkarc: creates, lists, tests and extracts archives.
//
//   zkarc create ARCHIVE PATH...   (c)   -t/--table-size N, -v/--volume-size BYTES,
//                                        --comment TEXT, -1 ... --best (levels)
//   zkarc list ARCHIVE             (l)
//   zkarc test ARCHIVE             (t)
//   zkarc extract ARCHIVE [-d DIR] [--all-or-nothing] (x)
#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tools/zkarc/commands.h"

namespace {

// The subcommands, each added together with the function that runs it: a subcommand cannot
// be added without one, and one that was parsed runs its own.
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
        return kExitFailure;
    }

  private:
    CLI::App& app_;
    std::vector<std::pair<CLI::App*, std::function<int()>>> commands_;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"zkarc: creates, lists, tests and extracts archives"};
    app.require_subcommand(1);
    CommandTable commands(app);

    CreateOptions create;
    CLI::App* createCommand =
        commands.Add("create", "c", "Create ARCHIVE from files and directories (short: c)",
                     [&create] { return RunCreate(create); });
    createCommand->add_option("ARCHIVE", create.archive, "The archive to write")->required();
    createCommand
        ->add_option("PATH", create.inputs,
                     "Files and directories to add (directories recursively)")
        ->required();
    createCommand
        ->add_option("-t,--table-size", create.tableSize,
                     "Window of 2^N bytes (default: the smallest that holds the input, at most 21)")
        ->check(CLI::Range(0, 30));
    createCommand
        ->add_option("-v,--volume-size", create.volumeSize,
                     "Split into volumes of at most BYTES bytes each")
        ->check(CLI::Range(uint64_t{3}, std::numeric_limits<uint64_t>::max()));
    createCommand->add_option("--comment", create.comment, "A comment for every entry");
    const std::string bestOption = "-" + std::to_string(kBestLevel);
    for (int level = kFastestLevel; level <= kBestLevel; ++level) {
        createCommand->add_flag_callback(
            "-" + std::to_string(level), [&create, level] { create.level = level; },
            level == kFastestLevel   ? "Fastest compression"
            : level == kBestLevel    ? "Strongest compression"
            : level == kDefaultLevel ? "Compression level " + std::to_string(kDefaultLevel) +
                                           " (default): within a few percent of " + bestOption +
                                           " in less than half its time"
                                     : "Compression level");
    }
    createCommand->add_flag_callback(
        "--best", [&create] { create.level = kBestLevel; },
        "Strongest compression (same as " + bestOption + ")");

    std::string archive;
    commands
        .Add("list", "l", "List the entries of ARCHIVE (short: l)",
             [&archive] { return RunList(archive); })
        ->add_option("ARCHIVE", archive, "The archive to read")
        ->required();

    commands
        .Add("test", "t", "Decode every entry and check its checksum (short: t)",
             [&archive] { return RunTest(archive); })
        ->add_option("ARCHIVE", archive, "The archive to read")
        ->required();

    std::string destination = ".";
    bool allOrNothing = false;
    CLI::App* extractCommand =
        commands.Add("extract", "x", "Extract every entry of ARCHIVE (short: x)",
                     [&archive, &destination, &allOrNothing] {
                         return RunExtract(archive, destination, allOrNothing);
                     });
    extractCommand->add_option("ARCHIVE", archive, "The archive to read")->required();
    extractCommand->add_option("-d,--directory", destination, "Extract below DIR")
        ->capture_default_str();
    extractCommand->add_flag("--all-or-nothing", allOrNothing,
                             "Replace no file unless every entry decodes and checks; undo a "
                             "killed run of this kind first");

    CLI11_PARSE(app, argc, argv);
    return commands.RunParsed();
}
