// The destination of one extraction run, walked through held directories: the destination
// itself is opened once for the run, and the directories below it stay held from one entry to
// the next as long as the entries' paths share them, so that the entries of one directory cost
// no walk at all and a directory, once entered, cannot be swapped for a link under the run.
//
// Holds one handle per level of the path walked last, never one per entry.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "output/output_path.h"
#include "platform/directory.h"

class OutputTree {
  public:
    // destination: as the reader's Extract takes it (system form; joined to the stored names as
    // JoinOutputPath joins them, so "" is the root of the current drive). Nothing is opened yet.
    explicit OutputTree(const char* destination);
    OutputTree(const OutputTree&) = delete;
    OutputTree& operator=(const OutputTree&) = delete;

    const char* destination() const { return destination_.c_str(); }

    // The destination directory, opened at the first call; when it is missing and make is
    // true, it is made by its path first, as the caller named it. nullptr when it cannot be
    // had.
    const platform::HeldDirectory* Root(bool make);
    // The directory that holds path's target: the destination, then each directory below it
    // entered from the one above (kept from the last walk where the paths agree), made when
    // missing and make is true, refused when it is, or turns into, anything but a directory.
    // nullptr when that fails. Then, when missingFrom is given, it receives the offset in
    // path.relative of the first directory that is missing (0 when the destination itself is),
    // or std::string::npos when something else is in the way.
    const platform::HeldDirectory* DirectoryOf(const OutputPath& path, bool make,
                                               size_t* missingFrom = nullptr);
    // Closes every handle; the next call opens the destination again.
    void Release();

  private:
    // Leaves the held directories below the first `keep` levels.
    void LeaveTo(size_t keep);

    std::string destination_;
    std::string rootPath_;  // the destination with its separator, "" when it does not fit
    platform::HeldDirectory root_;
    platform::HeldDirectory below_;        // the directories walked below the root
    std::vector<std::string> belowNames_;  // their names, one per level of below_
};
