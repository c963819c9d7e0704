// Whether two files hold the same bytes, read side by side in chunks: nothing of either is held
// beyond one chunk, and dates play no part.
#pragma once

#include <filesystem>

// true when the file at newFile (opened as the packing opens it) and the regular file at
// oldFile hold the same bytes. oldFile is opened without following a link: a link there, or
// anything but a regular file, differs; so does a file that cannot be opened or read.
bool SameContent(const std::filesystem::path& newFile, const std::filesystem::path& oldFile);
