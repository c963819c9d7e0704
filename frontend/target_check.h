// The check of the installed product before an update.
#pragma once

#include "platform/directory.h"

// Confirms the installed product from the version information of its program file
// (MessageProductFile) in directory, the directory the update's files go into, and there
// alone: the product name (MessageNameQuery) must be MessageExpectedName and the version
// (MessageVersionQuery) MessageExpectedVersion, byte for byte. Prints MessageCannotConfirm
// with displayName when it cannot confirm them (directory nullptr: it could not be had).
bool ConfirmInstalledProduct(const platform::HeldDirectory* directory, const char* displayName);
