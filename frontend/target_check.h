// The check of the installed product before an update.
#pragma once

// Confirms the installed product from the version information of its program file
// (MessageProductFile): the product name (MessageNameQuery) must be MessageExpectedName and the
// version (MessageVersionQuery) MessageExpectedVersion, byte for byte. Prints
// MessageCannotConfirm with displayName when it cannot confirm them.
bool ConfirmInstalledProduct(const char* displayName);
