// zkarc: creates, lists, tests and extracts archives.
//
//   zkarc create ARCHIVE PATH...   (c)   -t/--table-size N, -v/--volume-size BYTES,
//                                        --comment TEXT, -1 ... --best (levels)
//   zkarc list ARCHIVE [NAME...]   (l)
//   zkarc test ARCHIVE [NAME...]   (t)   -v/--verbose
//   zkarc extract ARCHIVE [NAME...] (x)  -d/--directory DIR, -c/--stdout, -k/--keep-old-files,
//                                        --overwrite, -v/--verbose
// "-" as the ARCHIVE of list, test and extract reads it from standard input.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tools/zkarc/commands.h"
#include "tools/zkarc/read_commands.h"
#include "tools/zkarc/version.h"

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

constexpr const char* kFooter =
    "\"-\" as the ARCHIVE of list, test or extract reads it from standard input.\n"
    "extract replaces existing files (as tar does) unless -k is given.\n"
    "\n"
    "Exit status:\n"
    "  0    success\n"
    "  1    warnings: the job was done, but some files were skipped\n"
    "  2    fatal error: the job failed\n"
    "  7    usage error: the command line was wrong\n"
    "  8    out of memory\n"
    "  130  interrupted (Ctrl-C, SIGINT)\n"
    "  143  terminated (SIGTERM)\n";

// Prints a usage error with the way to the help, and answers its exit status.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "zkarc: %s\nTry 'zkarc --help' for more information.\n", message.c_str());
    return kExitUsage;
}

// The reading commands' common options: the archive, the names, -v.
void AddReadOptions(CLI::App* command, ReadOptions& options) {
    command->add_option("ARCHIVE", options.archive, "The archive to read (\"-\": standard input)")
        ->required();
    command->add_option("NAME", options.patterns,
                        "Only the entries with these names or wildcard patterns (*, ?, [...]; "
                        "/ or \\ between directories; a directory selects what is below it)");
}

int Run(int argc, char** argv) {
    CLI::App app{"zkarc: creates, lists, tests and extracts archives"};
    app.require_subcommand(1);
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("zkarc ") + kZkarcVersion);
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

    ReadOptions read;
    AddReadOptions(commands.Add("list", "l", "List the entries of ARCHIVE (short: l)",
                                [&read] { return RunList(read); }),
                   read);

    CLI::App* testCommand =
        commands.Add("test", "t", "Decode the entries and check their checksums (short: t)",
                     [&read] { return RunTest(read); });
    AddReadOptions(testCommand, read);
    testCommand->add_flag("-v,--verbose", read.verbose, "A line for each entry as it is checked");

    CLI::App* extractCommand =
        commands.Add("extract", "x", "Extract the entries of ARCHIVE (short: x)",
                     [&read] { return RunExtract(read); });
    AddReadOptions(extractCommand, read);
    CLI::Option* directory =
        extractCommand->add_option("-d,--directory", read.destination, "Extract below DIR")
            ->capture_default_str();
    extractCommand
        ->add_flag("-c,--stdout", read.toStdout,
                   "Write the entries to standard output, one after another")
        ->excludes(directory);
    CLI::Option* keep = extractCommand->add_flag(
        "-k,--keep-old-files", read.keepOld,
        "Leave existing files as they are (their entries are checked, not written)");
    extractCommand
        ->add_flag_callback(
            "--overwrite", [&read] { read.keepOld = false; },
            "Replace existing files (the default, as tar)")
        ->excludes(keep);
    extractCommand->add_flag("-v,--verbose", read.verbose, "A line for each file as it is written");

    // A first word that is no command and no option: say so, with the commands there are.
    if (argc > 1 && argv[1][0] != '-' && !commands.Knows(argv[1])) {
        return UsageError("unknown command '" + std::string(argv[1]) +
                          "'; the commands are: " + commands.List());
    }
    const std::string first = argc > 1 ? argv[1] : "";
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" &&
        first != "--help-all" && first != "--version") {
        return UsageError("unknown option '" + first +
                          "' before the command; the commands are: " + commands.List());
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::RequiredError& e) {
        if (app.get_subcommands().empty()) {
            return UsageError("no command given; the commands are: " + commands.List());
        }
        return UsageError(e.what());
    } catch (const CLI::ParseError& e) {
        return UsageError(e.what());
    }
    return commands.RunParsed();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "zkarc: out of memory\n");
        return kExitOutOfMemory;
    }
}
