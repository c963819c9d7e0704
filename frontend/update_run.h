// What a "Y" starts: the check of the installed product, the staging of the carried archive to
// a temporary file, the extraction run on it, and the removal of the file.
#pragma once

// Confirms the installed product from the version information of its program file
// (MessageProductFile): the product name (MessageNameQuery) must be MessageExpectedName and the
// version (MessageVersionQuery) MessageExpectedVersion, byte for byte. Prints
// MessageCannotConfirm with displayName when it cannot confirm them.
bool ConfirmInstalledProduct(const char* displayName);

// The update: the check, the staging to TEMPPAQ.Q in a private directory inside the temporary
// directory, ExtractAll, the removal. Prints MessageCannotConfirm or MessageExtractionFailed on
// those failures (the run
// prints its own report) and answers the exit status: ExitSuccess after a complete extraction,
// ExitNotConfirmed, or ExitFailed.
int RunUpdate(const char* displayName);

// Removes one trailing backslash, if there is one. text must not be empty.
void StripTrailingBackslash(char* text);
