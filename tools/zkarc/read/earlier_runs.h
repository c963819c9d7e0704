// What zkarc extract --all-or-nothing says and does about its runs that failed or were killed:
// the journal they left in the destination, and the report of a failed run's undo.
#pragma once

#include <string>

#include "install/recovery.h"
#include "tools/zkarc/read/read_commands.h"

// What killed all-or-nothing runs left in the destination of options is undone (or completed)
// and said; with --discard-journal, undone as far as it can be and dropped. kExitOk, or the
// failure's status when files are not as they were or a journal stays.
int RecoverEarlierRuns(const ReadOptions& options);

// What is so of the installed files after a failed all-or-nothing run in destination: "no file
// was changed" only once every target was found as it was; otherwise each that is not, and
// whether the journal stays for the next run to finish the undo.
void ReportInstalledFiles(const UndoResult& undo, const std::string& destination);
