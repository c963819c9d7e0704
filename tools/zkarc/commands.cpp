#include "tools/zkarc/commands.h"

#include <cstdio>
#include <filesystem>

#include "archive/cp437.h"
#include "archive/printable_name.h"
#include "archive/writer.h"
#include "platform/interrupt.h"
#include "tools/zkarc/collect.h"
#include "tools/zkarc/messages.h"
#include "tools/zkarc/user_paths.h"

namespace {

// Ctrl-C, SIGTERM and SIGHUP cancel the work in hand, which then removes its temporary file; a
// question for a missing volume returns at once. SIGQUIT keeps its own course.
constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};

// A stored name or comment as shown: UTF-8, its control characters escaped.
std::string Shown(const char* text) {
    return EscapeControlCharacters(Cp437ToUtf8(text));
}

// Reports an interrupt that stopped the work and answers its exit status.
int Interrupted() {
    Fail("interrupted; no archive written");
    return InterruptedExitStatus();
}

}  // namespace

int RunCreate(const CreateOptions& options) {
    const platform::InterruptGuard interrupts(kInterrupts);
    std::string error;
    std::string comment;
    if (!Utf8ToCp437(options.comment, &comment)) {
        return Fail("the comment has characters code page 437 lacks");
    }
    const std::filesystem::path archivePath(options.archive);
    std::vector<InputFile> files;
    if (!CollectInputs(options.inputs, archivePath, &files, &error)) return Fail(error);

    std::vector<ArchiveWriterEntry> entries(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        if (platform::Interrupted()) return Interrupted();
        if (!LoadEntry(files[i], comment, &entries[i], &error)) return Fail(error);
        std::printf("adding  %s\n", Shown(files[i].storedName.c_str()).c_str());
    }
    ArchiveOptions archiveOptions;
    archiveOptions.tableSize = options.tableSize;
    archiveOptions.level = options.level;
    archiveOptions.volumeSize = options.volumeSize;
    std::vector<uint8_t> bytes;
    if (!BuildArchive(entries, archiveOptions, &bytes, &error)) return Fail(error);
    if (platform::Interrupted()) return Interrupted();
    std::vector<std::string> volumes;
    if (!WriteArchiveVolumes(ToSystemPath(options.archive), bytes, options.volumeSize, &error,
                             &volumes)) {
        return Fail(DisplayPath(error));
    }
    std::printf("%s: %llu entries, %llu bytes", options.archive.c_str(),
                static_cast<unsigned long long>(entries.size()),
                static_cast<unsigned long long>(bytes.size()));
    if (volumes.size() > 1) {
        std::printf(" in %llu volumes", static_cast<unsigned long long>(volumes.size()));
    }
    std::printf("\n");
    return kExitOk;
}
