#include "tools/zkarc/read/earlier_runs.h"

#include <cstdio>

#include "output/printable_name.h"
#include "platform/platform.h"
#include "platform/system_error.h"
#include "tools/zkarc/create/exit_status.h"
#include "tools/zkarc/create/messages.h"
#include "tools/zkarc/create/user_paths.h"

namespace {

std::string Shown(const std::string& path) {
    return EscapeControlCharacters(DisplayPath(path));
}

}  // namespace

int RecoverEarlierRuns(const std::string& destination, bool discard) {
    const std::string directory = ToSystemPath(destination.empty() ? "." : destination);
    // A destination that is not there yet is made by the run: nothing was left in it.
    if (platform::Inspect(directory.c_str()) == platform::PathKind::Missing) return kExitOk;
    const RecoveryReport report =
        discard ? DiscardJournals(directory.c_str()) : RecoverInterruptedRun(directory.c_str());
    if (report.completed > 0) {
        std::printf("an interrupted extraction had been committed; its leftovers were removed\n");
    }
    if (report.rolledBack > 0) std::printf("an interrupted extraction was undone\n");
    int exitCode = kExitOk;
    if (report.unreadable) {
        exitCode =
            Fail("cannot look for the journal of an earlier run in " + DisplayPath(directory) +
                 ": " + platform::SystemErrorText(platform::LastSystemError()));
    }
    for (const std::string& name : report.damaged) {
        exitCode = Fail("the journal " + name + " in " + DisplayPath(directory) +
                        " is damaged; nothing was changed (--discard-journal drops it, once the "
                        "files it names were checked)");
    }
    for (const std::string& path : report.notAsBefore) {
        exitCode = Fail(Shown(path) +
                        ": could not be restored: it is not as it was before an interrupted "
                        "extraction");
    }
    if (report.journalKept) {
        exitCode = Fail(
            "an interrupted extraction could not be undone; its journal was kept "
            "(--discard-journal undoes what it can and drops it)");
    }
    return exitCode;
}

void ReportInstalledFiles(const UndoResult& undo, const std::string& destination) {
    if (undo.notAsBefore.empty()) {
        std::fprintf(stderr, "zkarc: no file was changed\n");
        return;
    }
    for (const std::string& path : undo.notAsBefore) {
        Fail(Shown(path) + ": could not be restored: it is not as it was before the extraction");
    }
    if (!undo.complete) {
        Fail("the journal in " + DisplayPath(destination) +
             " was kept: the next all-or-nothing extraction there finishes the undo");
    }
}
