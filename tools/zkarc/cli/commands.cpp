#include "tools/zkarc/cli/commands.h"

#include <cstdint>
#include <string>

#include "tools/zkarc/cli/sfx_options.h"

namespace {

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
    "...; a name with one dot keeps them apart from the volumes of its siblings. -v SIZE\n"
    "and -vSIZE are -s SIZE whenever the word reads as a size (a file named 10M: ./10M).\n"
    "Names: a relative path is stored as given (from inside -C DIR), an absolute one\n"
    "without its leading / (said once), a path out of the current directory from its\n"
    "last component on. An exclusion that starts with ./ matches from the top only.\n"
    "Exit status: 0 all stored; 1 some files skipped (or changed while read); 2 fatal error;\n"
    "7 usage error; 8 out of memory; 130/143 interrupted.\n";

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

}  // namespace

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
                                 "Name each file as it is compressed (-v SIZE, any word "
                                 "that reads as a size: digits with an optional k, M or G, is "
                                 "-s SIZE, as in earlier versions; a file named like a size "
                                 "goes as ./10M)");
    command->add_flag("-f,--force", create.force,
                      "Replace an existing file at ARCHIVE that is not an archive");
    command->add_flag("-h,--dereference", create.packing.dereference,
                      "Store the files that symbolic links point to (otherwise links are "
                      "skipped with a warning)");
    command->add_flag_callback(
        "--no-verify", [&create] { create.packing.readBack = false; },
        "Do not decode the new archive and compare it with the files (the check is on by "
        "default)");
    packing.AddLevels(command);
}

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

void AddExtractCommand(CommandTable& commands, ReadOptions& read) {
    CLI::App* extract = commands.Add("extract", "x", "Extract the entries of ARCHIVE (short: x)",
                                     [&read] { return RunExtract(read); });
    AddReadOptions(extract, read);
    CLI::Option* directory =
        extract->add_option("-d,-C,--directory", read.destination, "Extract below DIR")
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
