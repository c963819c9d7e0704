// zkarc: creates, lists, tests and extracts archives, and makes update programs.
//
//   zkarc create ARCHIVE PATH...    (c)  -t/--table-size N, -s/--volume-size SIZE,
//                                        --comment TEXT, -1 ... --best (levels), -v, -f, -h,
//                                        --no-verify
//   zkarc list ARCHIVE [NAME...]    (l)
//   zkarc test ARCHIVE [NAME...]    (t)  -v/--verbose
//   zkarc extract ARCHIVE [NAME...] (x)  -d/--directory DIR, -c/--stdout, -k/--keep-old-files,
//                                        --overwrite, -v/--verbose, --all-or-nothing,
//                                        --discard-journal
//   zkarc sfx OUTPUT PATH... --stub STUB (s)  levels, -t, --comment, -f, the product check,
//                                        replaced texts
// "-" as the ARCHIVE of list, test and extract reads it from standard input; as create's, it
// writes the archive to standard output.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "tools/zkarc/command_guard.h"
#include "tools/zkarc/create_command.h"
#include "tools/zkarc/packing_options.h"
#include "tools/zkarc/read_commands.h"
#include "tools/zkarc/sfx_command.h"
#include "tools/zkarc/sfx_options.h"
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

// What create cannot keep, and how it ends.
constexpr const char* kCreateFooter =
    "The format keeps each file's name (code page 437), bytes and last-write time only:\n"
    "  - permission bits: extracted files get the usual ones (0666 less the umask, so not\n"
    "    executable and readable by all under the usual umask);\n"
    "  - symbolic links: skipped with a warning, or stored as the file they point to with -h;\n"
    "  - special files (devices, pipes, sockets): skipped with a warning;\n"
    "  - empty directories: skipped with a warning (there are no directory records);\n"
    "  - dates: local time, to 2 seconds (odd seconds are rounded down); dates before 1980\n"
    "    or after 2107 are clamped to the range, with a warning; with SOURCE_DATE_EPOCH set\n"
    "    (seconds since 1970), no later than that and as UTC, so that the same files give\n"
    "    the same archive in any time zone and from any checkout;\n"
    "  - files of 2 GiB or more, and names outside code page 437 or that extraction would\n"
    "    refuse: skipped with a warning.\n"
    "The archive is written to a temporary file beside it and renamed when complete and\n"
    "read back; an existing archive stays as it was if anything fails. Neither the archive\n"
    "(nor a volume it replaces) nor its temporary file is ever stored in it.\n"
    "Volumes (-s) take the archive's name up to its first dot: my.data.q, my.002, my.003,\n"
    "...; a name with one dot keeps them apart from the volumes of its siblings.\n"
    "Exit status: 0 all stored; 1 some files skipped (or changed while read); 2 fatal error;\n"
    "7 usage error; 8 out of memory; 130/143 interrupted.\n";

// create's -v is --verbose, as tar's; but "-v SIZE" and "-vSIZE" (a size as -s takes it, and
// not the name of an existing file) keep their older meaning of a volume size, as 7z's -v does,
// so that existing scripts still split their archives.
std::vector<std::string> WithVolumeSizes(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.size() < 2 || (args[1] != "create" && args[1] != "c")) return args;
    std::vector<std::string> out(args.begin(), args.begin() + 2);
    uint64_t size = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            out.insert(out.end(), args.begin() + static_cast<ptrdiff_t>(i), args.end());
            break;
        }
        if (arg == "-v" && i + 1 < args.size() && ParseVolumeSize(args[i + 1], &size) &&
            !std::filesystem::exists(std::filesystem::path(args[i + 1]))) {
            out.push_back("--volume-size=" + args[++i]);
        } else if (arg.size() > 2 && arg.compare(0, 2, "-v") == 0 &&
                   ParseVolumeSize(arg.substr(2), &size)) {
            out.push_back("--volume-size=" + arg.substr(2));
        } else {
            out.push_back(arg);
        }
    }
    return out;
}

// create's -s/--volume-size: a size as typed, with k, M or G.
void AddVolumeSize(CLI::App* command, CreateOptions& create) {
    command
        ->add_option_function<std::string>(
            "-s,--volume-size",
            [&create](const std::string& text) { ParseVolumeSize(text, &create.volumeSize); },
            "Split into volumes of at most SIZE bytes each; suffixes k, M, G are powers of 1024 "
            "(-s 100M)")
        ->type_name("SIZE")
        ->check([](const std::string& text) {
            uint64_t size = 0;
            if (!ParseVolumeSize(text, &size)) {
                return "not a size: " + text + " (bytes, or a number with k, M or G)";
            }
            return size < 3 ? "a volume holds at least 3 bytes" : std::string();
        });
}

// create: the archive, the packing options it shares with sfx, and its own.
void AddCreateCommand(CommandTable& commands, CreateOptions& create, PackingOptions& packing) {
    CLI::App* command = commands.Add(
        "create", "c", "Create ARCHIVE from files and directories (short: c)",
        [&create, &packing] { return packing.Resolve() ? RunCreate(create) : kExitUsage; });
    command->footer(kCreateFooter);
    // -h is --dereference here, as in tar; --help stays.
    command->set_help_flag("--help", "Print this help message and exit");
    command
        ->add_option("ARCHIVE", create.archive,
                     "The archive to write; - writes it to standard output (one volume, no "
                     "read-back check)")
        ->required();
    packing.AddPaths(command, "Files and directories to add (directories recursively)");
    packing.AddTableSize(command);
    AddVolumeSize(command, create);
    packing.AddCommentAndVerbose(command,
                                 "Name each file as it is compressed (-v SIZE, a number "
                                 "with an optional k, M or G, is -s SIZE, as in earlier "
                                 "versions)");
    command->add_flag("-f,--force", create.force,
                      "Replace an existing file at ARCHIVE that is not an archive");
    command->add_flag("-h,--dereference", create.dereference,
                      "Store the files that symbolic links point to (otherwise links are "
                      "skipped with a warning)");
    command->add_flag_callback(
        "--no-verify", [&create] { create.readBack = false; },
        "Do not decode the new archive and compare it with the files (the check is on by "
        "default)");
    packing.AddLevels(command);
}

// list: the archive, the names, and how names are shown.
void AddListCommand(CommandTable& commands, ReadOptions& read) {
    CLI::App* list = commands.Add("list", "l", "List the entries of ARCHIVE (short: l)",
                                  [&read] { return RunList(read); });
    AddReadOptions(list, read);
    list->add_flag("--stored-names", read.storedNames,
                   "Show the names as stored, with \\ between directories (otherwise as "
                   "extraction writes them)");
}

void AddTestCommand(CommandTable& commands, ReadOptions& read) {
    CLI::App* test =
        commands.Add("test", "t", "Decode the entries and check their checksums (short: t)",
                     [&read] { return RunTest(read); });
    AddReadOptions(test, read);
    test->add_flag("-v,--verbose", read.verbose, "A line for each entry as it is checked");
}

// extract: where the entries go, what happens to existing files, and -v.
void AddExtractCommand(CommandTable& commands, ReadOptions& read) {
    CLI::App* extract = commands.Add("extract", "x", "Extract the entries of ARCHIVE (short: x)",
                                     [&read] { return RunExtract(read); });
    AddReadOptions(extract, read);
    CLI::Option* directory =
        extract->add_option("-d,--directory", read.destination, "Extract below DIR")
            ->type_name("DIR")
            ->capture_default_str();
    extract
        ->add_flag("-c,--stdout", read.toStdout,
                   "Write the entries to standard output, one after another")
        ->excludes(directory);
    CLI::Option* keep = extract->add_flag(
        "-k,--keep-old-files", read.keepOld,
        "Leave existing files as they are (their entries are checked, not written)");
    extract
        ->add_flag_callback(
            "--overwrite", [&read] { read.keepOld = false; },
            "Replace existing files (the default, as tar)")
        ->excludes(keep);
    extract->add_flag("-v,--verbose", read.verbose, "A line for each file as it is written");
    extract->add_flag("--all-or-nothing", read.allOrNothing,
                      "Replace no file unless every selected entry decodes and checks; "
                      "undo a killed run of this kind first");
    extract
        ->add_flag("--discard-journal", read.discardJournal,
                   "With --all-or-nothing: once the archive is open, undo what can be undone "
                   "of earlier runs' journals in the destination and drop them (the way past a "
                   "damaged journal or an undo that cannot be finished)")
        ->needs("--all-or-nothing");
}

// sfx: the output, the stub, the packing options and the texts that replace messages.
void AddSfxCommand(CommandTable& commands, SfxOptions& sfx, PackingOptions& packing) {
    CLI::App* command =
        commands.Add("sfx", "s", "Make the update program OUTPUT from STUB and files (short: s)",
                     [&sfx, &packing] { return packing.Resolve() ? RunSfx(sfx) : kExitUsage; });
    command->add_option("OUTPUT", sfx.output, "The update program to write")->required();
    packing.AddPaths(command, "Files and directories to carry (directories recursively)");
    AddSfxIdentityOptions(command, sfx);
    packing.AddTableSize(command);
    packing.AddCommentAndVerbose(command, "Name each file as it is compressed");
    packing.AddLevels(command);
    AddSfxTextOptions(command, sfx);
}

// A first word that is no command and no option the program itself takes: the usage error that
// says so, with the commands there are; empty when the word is fine.
std::string FirstWordError(int argc, char** argv, const CommandTable& commands) {
    if (argc > 1 && argv[1][0] != '-' && !commands.Knows(argv[1])) {
        return "unknown command '" + std::string(argv[1]) +
               "'; the commands are: " + commands.List();
    }
    const std::string first = argc > 1 ? argv[1] : "";
    if (first.size() > 1 && first[0] == '-' && first != "-h" && first != "--help" &&
        first != "--help-all" && first != "--version") {
        return "unknown option '" + first +
               "' before the command; the commands are: " + commands.List();
    }
    return "";
}

// Parses the command line into the options. -1 when a command is to run; otherwise the exit
// status, with the help, the version or the usage error printed.
int ParseCommandLine(CLI::App& app, const CommandTable& commands, int argc, char** argv) {
    try {
        const std::vector<std::string> args = WithVolumeSizes(argc, argv);
        std::vector<std::string> reversed(args.rbegin(), args.rend() - 1);  // as CLI11 takes them
        app.parse(reversed);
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
    return -1;
}

int Run(int argc, char** argv) {
    CLI::App app{"zkarc: creates, lists, tests and extracts archives, and makes update programs",
                 "zkarc"};
    app.require_subcommand(1);
    // Every command's help at once: the reference, and the source of the manual page.
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");
    app.footer(kFooter);
    app.set_version_flag("--version", std::string("zkarc ") + kZkarcVersion);
    CommandTable commands(app);

    CreateOptions create;
    PackingOptions createPacking(create);
    AddCreateCommand(commands, create, createPacking);
    ReadOptions read;  // list, test and extract share their options
    AddListCommand(commands, read);
    AddTestCommand(commands, read);
    AddExtractCommand(commands, read);
    SfxOptions sfx;
    PackingOptions sfxPacking(sfx.create);
    AddSfxCommand(commands, sfx, sfxPacking);

    if (const std::string error = FirstWordError(argc, argv, commands); !error.empty()) {
        return UsageError(error);
    }
    if (const int status = ParseCommandLine(app, commands, argc, argv); status >= 0) return status;
    return commands.RunParsed();
}

}  // namespace

int main(int argc, char** argv) {
    return RunGuarded([argc, argv] { return Run(argc, argv); });
}
