// zkarc: creates, lists, tests and extracts archives.
//
//   zkarc create ARCHIVE PATH...   (c)   -t/--table-size N, -v/--volume-size BYTES,
//                                        --comment TEXT, -1 ... --best (levels)
//   zkarc list ARCHIVE             (l)
//   zkarc test ARCHIVE             (t)
//   zkarc extract ARCHIVE [-d DIR] (x)
#include <CLI/CLI.hpp>
#include <cstdint>
#include <limits>
#include <string>

#include "tools/zkarc/commands.h"

int main(int argc, char** argv) {
    CLI::App app{"zkarc: creates, lists, tests and extracts archives"};
    app.require_subcommand(1);

    CreateOptions create;
    CLI::App* createCommand =
        app.add_subcommand("create", "Create ARCHIVE from files and directories (short: c)");
    createCommand->alias("c");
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
    CLI::App* listCommand = app.add_subcommand("list", "List the entries of ARCHIVE (short: l)");
    listCommand->alias("l");
    listCommand->add_option("ARCHIVE", archive, "The archive to read")->required();

    CLI::App* testCommand =
        app.add_subcommand("test", "Decode every entry and check its checksum (short: t)");
    testCommand->alias("t");
    testCommand->add_option("ARCHIVE", archive, "The archive to read")->required();

    std::string destination = ".";
    CLI::App* extractCommand =
        app.add_subcommand("extract", "Extract every entry of ARCHIVE (short: x)");
    extractCommand->alias("x");
    extractCommand->add_option("ARCHIVE", archive, "The archive to read")->required();
    extractCommand->add_option("-d,--directory", destination, "Extract below DIR")
        ->capture_default_str();

    CLI11_PARSE(app, argc, argv);

    if (createCommand->parsed()) return RunCreate(create);
    if (listCommand->parsed()) return RunList(archive);
    if (testCommand->parsed()) return RunTest(archive);
    return RunExtract(archive, destination);
}
