// zkarc: creates, lists, tests and extracts archives, and makes update programs.
//
//   zkarc create ARCHIVE PATH...    (c)  -t/--table-size N, -s/--volume-size SIZE,
//                                        --comment TEXT, -1 ... --best (levels), -v, -f, -h,
//                                        -C DIR, -T FILE, --null, --exclude, --no-verify
//   zkarc list ARCHIVE [NAME...]    (l)
//   zkarc test ARCHIVE [NAME...]    (t)  -v/--verbose
//   zkarc extract ARCHIVE [NAME...] (x)  -d/-C/--directory DIR, -c/--stdout,
//                                        -k/--keep-old-files, --overwrite, -v/--verbose,
//                                        --all-or-nothing, --discard-journal
//   zkarc sfx OUTPUT PATH... --stub STUB (s)  levels, -t, --comment, -f, the product check,
//                                        replaced texts
// "-" as the ARCHIVE of list, test and extract reads it from standard input; as create's, it
// writes the archive to standard output.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/zkarc/cli/command_guard.h"
#include "tools/zkarc/cli/command_table.h"
#include "tools/zkarc/cli/commands.h"
#include "tools/zkarc/cli/packing_options.h"
#include "tools/zkarc/cli/version.h"
#include "tools/zkarc/cli/volume_size_words.h"

namespace {

constexpr const char* kFooter =
    "\"-\" as the ARCHIVE of list, test or extract reads it from standard input.\n"
    "extract replaces existing files (as tar does) unless -k is given; an entry behind a\n"
    "symbolic link on the way is not extracted (the link is named), the others are, and\n"
    "the exit status is then 2.\n"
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
        const std::vector<std::string> args = WithVolumeSizes({argv + 1, argv + argc});
        std::vector<std::string> reversed(args.rbegin(), args.rend());  // as CLI11 takes them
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
    PackingOptions createPacking(create.packing);
    AddCreateCommand(commands, create, createPacking);
    ReadOptions read;  // list, test and extract share their options
    AddListCommand(commands, read);
    AddTestCommand(commands, read);
    AddExtractCommand(commands, read);
    SfxOptions sfx;
    PackingOptions sfxPacking(sfx.packing);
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
