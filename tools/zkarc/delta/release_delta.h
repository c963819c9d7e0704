// What an update from one release to the next carries: the files of the new release that are
// new or whose bytes differ from the old release's, and what the old release has that the new
// one lacks, to be removed.
//
// The old release is walked over the same inputs as the new one (an input "bin" is looked for as
// OLD/bin, "." is all of OLD; an absolute input or one that leaves the directory by the part
// of it that is stored), with the same exclusions and by the same walk that collects the inputs,
// so that the stored names of both sides match. Files are compared by their bytes, never by
// their dates: a different size settles it, else both are read side by side in chunks.
//
// Removed: the old release's regular files whose stored names the new one does not have (and
// where nothing at all stands in the new tree), and the directories that held such files when
// the new tree has no directory there and they hold nothing but removed files and directories,
// deepest first. Anything else of the old release that the new one lacks (a link, a device, a
// file that cannot be read) stays, with a warning.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "payload/removal_list.h"
#include "tools/zkarc/create/collect.h"

struct DeltaSettings {
    std::filesystem::path oldRoot;  // the old release as installed
    std::filesystem::path newRoot;  // where the new release's inputs are read from (empty: ".")
    // Whether a stored name (relative, UTF-8, backslashes) is excluded, as for the new release.
    std::function<bool(const std::string& name)> excluded;
    // Told every thing of the old release that the new one lacks and that stays (its path under
    // oldRoot as given, UTF-8), and why.
    std::function<void(const std::string& path, const std::string& reason)> kept;
};

struct ReleaseDelta {
    uint64_t unchanged = 0;  // new files left out: the same bytes as the old release's
    std::vector<std::string> removedFiles;        // stored names, in name order
    std::vector<std::string> removedDirectories;  // stored names, deepest first
};

// Leaves in *files (the new release's, as collected from inputs) those that are new or differ
// from the old release's, and tells in *delta what was left out and what is removed. false
// when interrupted.
bool ComputeDelta(const std::vector<std::string>& inputs, const DeltaSettings& settings,
                  std::vector<InputFile>* files, ReleaseDelta* delta);

// The removals of a delta, made against the product described by base.
payload::RemovalList RemovalsOf(const ReleaseDelta& delta, const std::string& base);
