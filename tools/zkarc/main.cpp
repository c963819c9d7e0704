// zkarc: creates, lists, tests and extracts archives.
//
//   zkarc create ARCHIVE PATH...   (c)   -t/--table-size N, -s/--volume-size SIZE,
//                                        --comment TEXT, -1 ... --best (levels), -v, -f, -h,
//                                        --no-verify
//   zkarc list ARCHIVE             (l)
//   zkarc test ARCHIVE             (t)
//   zkarc extract ARCHIVE [-d DIR] [--all-or-nothing] (x)
//   zkarc sfx OUTPUT PATH... --stub STUB (s)   levels, -t, --comment, identity texts
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tools/zkarc/commands.h"
#include "tools/zkarc/create_command.h"
#include "tools/zkarc/sfx_command.h"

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

// What create cannot keep, and how it ends.
constexpr const char* kCreateFooter =
    "The format keeps each file's name (code page 437), bytes and last-write time only:\n"
    "  - permission bits: extracted files get the usual ones (0666 less the umask, so not\n"
    "    executable and readable by all under the usual umask);\n"
    "  - symbolic links: skipped with a warning, or stored as the file they point to with -h;\n"
    "  - special files (devices, pipes, sockets): skipped with a warning;\n"
    "  - empty directories: not stored (there are no directory records);\n"
    "  - dates: local time, to 2 seconds (odd seconds are rounded down); dates before 1980\n"
    "    or after 2107 are clamped to the range, with a warning;\n"
    "  - files of 2 GiB or more, and names outside code page 437 or that extraction would\n"
    "    refuse: skipped with a warning.\n"
    "The archive is written to a temporary file beside it and renamed when complete and\n"
    "read back; an existing archive stays as it was if anything fails.\n"
    "Exit status: 0 all stored; 1 some files skipped (or changed while read); 2 fatal error;\n"
    "7 usage error; 8 out of memory; 130/143 interrupted.\n";

int main(int argc, char** argv) {
    CLI::App app{"zkarc: creates, lists, tests and extracts archives"};
    app.require_subcommand(1);
    CommandTable commands(app);
    std::function<int(CreateOptions&)> createLevel;

    CreateOptions create;
    CLI::App* createCommand =
        commands.Add("create", "c", "Create ARCHIVE from files and directories (short: c)",
                     [&create, &createLevel] { return createLevel(create); });
    createCommand->footer(kCreateFooter);
    // -h is --dereference here, as in tar; --help stays.
    createCommand->set_help_flag("--help", "Print this help message and exit");
    createCommand
        ->add_option("ARCHIVE", create.archive,
                     "The archive to write; - writes it to standard output (one volume, no "
                     "read-back check)")
        ->required();
    createCommand
        ->add_option("PATH", create.inputs,
                     "Files and directories to add (directories recursively)")
        ->required();
    createCommand
        ->add_option("-t,--table-size", create.tableSize,
                     "Window of 2^N bytes (default: the smallest that holds the input, at most 21)")
        ->check(CLI::Range(0, 30));
    createCommand
        ->add_option_function<std::string>(
            "-s,--volume-size",
            [&create](const std::string& text) { ParseVolumeSize(text, &create.volumeSize); },
            "Split into volumes of at most SIZE bytes each; suffixes k, M, G are powers of 1024 "
            "(-s 100M)")
        ->check([](const std::string& text) {
            uint64_t size = 0;
            if (!ParseVolumeSize(text, &size)) {
                return "not a size: " + text + " (bytes, or a number with k, M or G)";
            }
            return size < 3 ? "a volume holds at least 3 bytes" : std::string();
        });
    createCommand->add_option("--comment", create.comment, "A comment for every entry");
    createCommand->add_flag("-v,--verbose", create.verbose, "Name each file as it is compressed");
    createCommand->add_flag("-f,--force", create.force,
                            "Replace an existing file at ARCHIVE that is not an archive");
    createCommand->add_flag("-h,--dereference", create.dereference,
                            "Store the files that symbolic links point to (otherwise links are "
                            "skipped with a warning)");
    createCommand->add_flag_callback(
        "--no-verify", [&create] { create.readBack = false; },
        "Do not decode the new archive and compare it with the files (the check is on by "
        "default)");
    // The level options: the last one given wins.
    const std::string bestOption = "-" + std::to_string(kBestLevel);
    std::vector<std::pair<CLI::Option*, int32_t>> levelOptions;
    for (int level = kFastestLevel; level <= kBestLevel; ++level) {
        const std::string description = level == kFastestLevel ? "Fastest compression"
                                        : level == kBestLevel  ? "Strongest compression"
                                        : level == kDefaultLevel
                                            ? "Compression level " + std::to_string(kDefaultLevel) +
                                                  " (default): within a few percent of " +
                                                  bestOption + " in less than half its time"
                                            : "Compression level";
        levelOptions.emplace_back(createCommand->add_flag("-" + std::to_string(level), description),
                                  level);
    }
    const std::string bestDescription = "Strongest compression (same as " + bestOption + ")";
    levelOptions.emplace_back(createCommand->add_flag("--best", bestDescription), kBestLevel);
    const std::string zeroDescription = "Not available: every level compresses (see -1)";
    CLI::Option* levelZero = createCommand->add_flag("-0", zeroDescription);
    createLevel = [createCommand, levelOptions, levelZero](CreateOptions& options) {
        if (levelZero->count() > 0) {
            std::fprintf(stderr,
                         "zkarc: -0 (storing without compression) is not available; the levels "
                         "are -1 (fastest) to -%d (strongest)\n",
                         static_cast<int>(kBestLevel));
            return kExitUsage;
        }
        for (const CLI::Option* given : createCommand->parse_order()) {
            for (const auto& [option, level] : levelOptions) {
                if (option == given) options.level = level;
            }
        }
        return RunCreate(options);
    };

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

    SfxOptions sfx;
    CLI::App* sfxCommand =
        commands.Add("sfx", "s", "Make the update program OUTPUT from STUB and files (short: s)",
                     [&sfx] { return RunSfx(sfx); });
    sfxCommand->add_option("OUTPUT", sfx.output, "The update program to write")->required();
    sfxCommand
        ->add_option("PATH", sfx.inputs, "Files and directories to carry (directories recursively)")
        ->required();
    sfxCommand
        ->add_option("--stub", sfx.stub,
                     "An update program (tamupd.exe of the Win32 build or tamupd of the POSIX "
                     "build, or one made by this command)")
        ->required();
    sfxCommand
        ->add_option("-t,--table-size", sfx.tableSize,
                     "Window of 2^N bytes (default: the smallest that holds the input, at most 21)")
        ->check(CLI::Range(0, 30));
    sfxCommand->add_option("--comment", sfx.comment, "A comment for every entry");
    for (int level = kFastestLevel; level <= kBestLevel; ++level) {
        sfxCommand->add_flag_callback(
            "-" + std::to_string(level), [&sfx, level] { sfx.level = level; },
            "Compression level (as for create)");
    }
    sfxCommand->add_flag_callback(
        "--best", [&sfx] { sfx.level = kBestLevel; }, "Strongest compression");
    for (const IdentityOption& identity : kIdentityOptions) {
        sfxCommand->add_option_function<std::string>(
            identity.name,
            [&sfx, &identity](const std::string& text) { sfx.texts[identity.message] = text; },
            std::string(identity.help) + " (replaces message " + std::to_string(identity.message) +
                ")");
    }

    CLI11_PARSE(app, argc, argv);
    return commands.RunParsed();
}
