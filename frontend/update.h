// What a "Y" starts: the check of the installed product, the staging of the carried archive to
// a temporary file, the extraction run on it, and the removal of the file.
#pragma once

// Confirms the installed product from the version information of its program file (message
// 17): the product name (message 13) must be message 15 and the version (message 14) message
// 16, byte for byte. Prints message 11 with displayName when it cannot confirm them.
bool ConfirmInstalledProduct(const char* displayName);

// The update: the check, the staging to TEMPPAQ.Q in a private directory inside the temporary
// directory, ExtractAll, the removal. Prints message 11 or message 8 on those failures (the run
// prints its own report) and answers the exit status: ExitSuccess after a complete extraction,
// ExitNotConfirmed, or ExitFailed.
int RunUpdate(const char* displayName);

// Removes one trailing backslash, if there is one. text must not be empty.
void StripTrailingBackslash(char* text);
