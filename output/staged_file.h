// One entry's file, written so that nothing is lost on failure: created new beside its target
// (never over anything, never through a link), filled by the decoder, dated, and renamed over
// the target only when it is whole. The reader's Extract and the transaction (install/) both
// write their files through this one piece of code.
#pragma once

#include <cstdint>
#include <string>

#include "codec/decode/output_target.h"
#include "output/output_path.h"
#include "output/output_tree.h"
#include "platform/platform.h"

// The decoder's target for a file open for writing: one platform write per call, answering the
// bytes written.
OutputTarget FileTarget(platform::FileHandle handle);
// A new number for each name of a run's staged files, from the system's random source (a
// pseudo-random one when that fails), so that nobody can take the name first.
uint32_t NextTemporaryNumber();

class StagedFile {
  public:
    // The file for the target at path below tree's destination. Both must outlive this.
    StagedFile(OutputTree& tree, const OutputPath& path) : tree_(tree), path_(path) {}
    // Discards a file that was neither put in place nor kept.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Walks to the target's directory through the tree, making the directories that are
    // missing, and creates the file name there. Refused when anything but nothing or a plain
    // file that its owner may write is at the target (a directory, a link, a device, a
    // read-only file are never replaced), or when free (if not nullptr) names something there.
    // A file that replaces another gets that file's permission bits where the platform keeps
    // them (platform/directory.h). false when any of this fails: nothing is made then but
    // directories.
    bool Create(const char* name, const char* free = nullptr);
    // The same under a new name of the form ~zkXXXXXXXX.tmp, drawn again while the names drawn
    // are taken.
    bool CreateUnderNewName();

    // The decoder's target: the file, until Finish.
    OutputTarget Target() const { return FileTarget(handle_); }
    // Whether a file was at the target when this was created.
    bool replacing() const { return replacing_; }
    const std::string& name() const { return name_; }

    // Dates the file (DOS date and time as local time; a date the platform cannot convert
    // leaves the time of writing), flushes its data to the disk when flush is true, and closes
    // it. false when the flush fails.
    bool Finish(uint16_t dosDate, uint16_t dosTime, bool flush);
    // Renames the finished file over the target (see PutStagedInPlace). false, with the file
    // still there for Discard, when that fails.
    bool PutInPlace(const char* backup = nullptr);
    // Leaves the finished file where it is, under its name, for PutStagedInPlace or
    // RemoveStaged later: this object forgets it.
    void Keep();
    // Closes and removes the file; the target stays as it was.
    void Discard();

  private:
    // The target's directory, walked to and checked as Create says; nullptr when refused.
    const platform::HeldDirectory* Prepare(const char* free);

    OutputTree& tree_;
    const OutputPath& path_;
    platform::FileHandle handle_ = platform::kNoFile;
    std::string name_;  // while this object has a file
    bool replacing_ = false;
};

// A finished staged file of the tree, named staged beside path's target, goes over the target.
// With backup, what is at the target first moves to that name, and only a plain file may be
// there; without, the rename replaces a file at the target. false when a directory on the way,
// the target or a rename fails; the staged file is then still there.
bool PutStagedInPlace(OutputTree& tree, const OutputPath& path, const char* staged,
                      const char* backup);
// The all-or-nothing form of the same, with the target re-checked through its held directory
// right before it moves: it must be missing when expected is nullptr, else be a plain file
// whose identity is *expected (never a link or anything else swapped in since it was checked).
// It moves to backup, and back again when what moved turns out not to be that file; then the
// staged file goes in its place, and placed receives its identity. false when anything of
// this fails; the staged file is then still there, and the target as it was.
bool CommitStaged(OutputTree& tree, const OutputPath& path, const char* staged, const char* backup,
                  const platform::FileIdentity* expected, platform::FileIdentity* placed);
// The first half of that alone, for a file that goes without a successor: the target, when it
// is there, must be the plain file whose identity is expected; it moves to backup (and back,
// when what moved turns out not to be that file). A target that is missing already is no
// failure. false when anything of this fails, the target then as it was.
bool MoveAside(OutputTree& tree, const OutputPath& path, const char* backup,
               const platform::FileIdentity* expected);
// Makes a finished staged file's data durable where the platform flushes file by file (see
// HeldDirectory::FlushFile). false on failure.
bool FlushStaged(OutputTree& tree, const OutputPath& path, const char* staged);
// Removes a staged file beside path's target. false when it is not there or cannot be removed.
bool RemoveStaged(OutputTree& tree, const OutputPath& path, const char* staged);
