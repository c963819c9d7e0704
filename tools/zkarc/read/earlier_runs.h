// What zkarc extract --all-or-nothing says and does about its runs that failed or were killed:
// the journal they left in the destination, and the report of a failed run's undo.
#pragma once

#include <string>

#include "install/recovery.h"

// What killed all-or-nothing runs left in destination (as the user gave it; "" is the current
// directory) is undone (or completed) and said; with discard (--discard-journal), undone as far
// as it can be and dropped. kExitOk, or the failure's status when files are not as they were
// or a journal stays.
int RecoverEarlierRuns(const std::string& destination, bool discard);

// What is so of the installed files after a failed all-or-nothing run in destination: "no file
// was changed" only once every target was found as it was; otherwise each that is not, and
// whether the journal stays for the next run to finish the undo.
void ReportInstalledFiles(const UndoResult& undo, const std::string& destination);
