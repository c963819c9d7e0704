// What a "Y" starts: the check of the installed product, the staging of the carried archive to
// a temporary file, the extraction run on it, and the removal of the file.
#pragma once

// The update: the check of the product beside the program, the staging to TEMPPAQ.Q in a private
// directory inside the temporary directory, ExtractAll (with a delta update's removals), the
// removal. Prints MessageCannotConfirm or MessageExtractionFailed on those failures (a damaged
// removal list is one of them; the run prints its own report) and answers the exit status:
// ExitSuccess after a complete extraction, ExitNotConfirmed, or ExitFailed.
int RunUpdate(const char* displayName);
