// Extraction in two steps, over the reader: every entry is first decoded and checked into a
// staged file beside its target, and only then are the targets replaced. The files are flushed
// to the disk in batches, never one by one between two entries.
//
// EachEntry: an entry whose target does not exist is put in place as soon as it is whole,
// without a flush (as an archiver usually does); one that replaces a file waits for Commit,
// which flushes the waiting files as a batch and then renames each over its target. A failed
// entry leaves its target untouched.
//
// AllOrNothing: Begin writes the journal (install/journal.h) into the destination and flushes
// it; Commit flushes every staged file, moves each existing target to its backup (when it is
// still the very file the journal recorded) and the staged file in its place, flushes, marks
// the journal done, and removes the backups and the journal.
// A failure at any point before the journal is done, and Abandon, put every target back as it
// was (dates included) and remove what the run made; a process killed meanwhile is undone by
// RecoverInterruptedRun at the next start.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "install/recovery.h"
#include "output/output_path.h"
#include "output/output_tree.h"

enum class CommitMode { EachEntry, AllOrNothing };

class ExtractionTransaction {
  public:
    // Extracts entries of reader (open) below destination with their stored directories.
    // The destination is held from the first step that needs it to the end of the run.
    ExtractionTransaction(ArchiveReader& reader, const char* destination, CommitMode mode);
    // The same over a destination the caller holds already (the update program's own
    // directory, in which it checked the product): tree must outlive this.
    ExtractionTransaction(ArchiveReader& reader, OutputTree& tree, CommitMode mode);
    // Abandons what was neither committed nor abandoned.
    ~ExtractionTransaction();
    ExtractionTransaction(const ExtractionTransaction&) = delete;
    ExtractionTransaction& operator=(const ExtractionTransaction&) = delete;

    // AllOrNothing: records every entry of the reader in the journal and flushes it to the disk
    // (StatusCannotCreateFile when that fails, or a journal is there already). EachEntry:
    // nothing. Comes before the first Stage.
    // With only, the journal holds just the entries marked there (the ones to be staged).
    int32_t Begin(const std::vector<bool>* only = nullptr);
    // Decodes entry index into its staged file (entries are staged in order). StatusOk, or the
    // entry's failure, with its staged file removed.
    int32_t Stage(int32_t index);
    // Puts every staged entry in place, then moves the removals aside. StatusOk; or
    // StatusCannotCreateFile with the index of the entry that could not be put in place in
    // *failedIndex, -1 for a removal (AllOrNothing: everything is then undone; EachEntry: the
    // entries after it are dropped).
    int32_t Commit(int32_t* failedIndex);
    // AllOrNothing, before Begin: what the run removes besides what it extracts. files are
    // stored names (code page 437, backslashes, as the entries' names): each is moved aside at
    // the commit, after the staged files went in place, and deleted once the run is applied.
    // directories (stored names too) are removed then when that leaves them empty.
    void SetRemovals(std::vector<std::string> files, std::vector<std::string> directories);
    // After Begin failed over a removal (StatusCannotCreateFile: its path is not a plain file of
    // the user's own, with one link, or not a name extraction accepts) or a Commit that failed
    // at one (failedIndex -1): its stored name. Empty otherwise.
    const std::string& failedRemoval() const { return failedRemoval_; }
    // After a Commit that succeeded: the stored names of the files it removed (those that were
    // there at Begin), in the order SetRemovals was given them. Empty otherwise.
    const std::vector<std::string>& removedFiles() const { return removedFiles_; }
    // After a Commit that succeeded: the directories it removed because the removals left them
    // empty (their paths below the destination, backslashes), deepest first. Empty otherwise.
    const std::vector<std::string>& prunedDirectories() const { return prunedDirectories_; }

    // Undoes the run (AllOrNothing) or drops the entries still waiting (EachEntry).
    void Abandon();
    // AllOrNothing, after a failed run: what its undo achieved. The journal stays when the
    // undo is not complete, for the next start to finish it; notAsBefore names the targets
    // that are not as they were. Empty (complete) when nothing was undone.
    const UndoResult& undo() const { return undo_; }

    // Whether something is at the target of entry index (a directory on the way to it is
    // never made, nor a link followed). false when extraction refuses the name (and says so
    // when the entry is staged).
    bool TargetExists(int32_t index);

  private:
    // An entry staged and waiting for the commit: its staged file (and, AllOrNothing, its
    // backup) are named by NameFor.
    struct Waiting {
        int32_t index = 0;
    };
    std::string NameFor(int32_t index, const char* suffix) const;
    // The output path of entry index, its name checked once for the whole run; nullptr when
    // extraction refuses it.
    const OutputPath* PathOf(int32_t index);
    // Adds the directories of path from the offset missingFrom on to the journal's list of
    // directories the run makes, each once.
    void AddMadeDirectories(const OutputPath& path, size_t missingFrom);
    int32_t FailEntry(int32_t code);

    // Moves one waiting entry's staged file over its target. false when that fails.
    bool PutInPlace(int32_t index);
    // Begin's part for the removals: their journal entries, each checked. false (with
    // failedRemoval_ set) when one is refused.
    bool RecordRemovals();

    ArchiveReader& reader_;
    std::optional<OutputTree> ownTree_;  // when this was given a destination by its path
    OutputTree& tree_;
    CommitMode mode_;
    // Makes the journal's, staged and backup names of this run its own: random, so that
    // nobody can take one of them first. Empty when the random source failed.
    std::string token_;
    bool begun_ = false;  // AllOrNothing: the journal is in force
    Journal journal_;
    // AllOrNothing: the identity each target must have when the commit moves it to its backup
    // (what was there at Begin, then what an earlier entry of the run put there); a target
    // with no identity here must be missing.
    std::map<std::string, platform::FileIdentity> expected_;
    UndoResult undo_;
    std::vector<std::string> removals_;            // as SetRemovals was given them
    std::vector<std::string> removedDirectories_;  // the same
    // AllOrNothing, from Begin: the removals with something to remove, each with its output
    // path and its entry in the journal.
    struct Removal {
        std::string stored;
        OutputPath path;
        size_t journalIndex = 0;
    };
    std::vector<Removal> removing_;
    std::string failedRemoval_;
    std::vector<std::string> removedFiles_;
    std::vector<std::string> prunedDirectories_;
    std::vector<Waiting> waiting_;
    // Each entry's output path, made when first needed (checked: its name has been looked at;
    // refused: extraction refuses it).
    std::vector<OutputPath> paths_;
    std::vector<uint8_t> checked_;
    std::vector<uint8_t> refused_;
};
