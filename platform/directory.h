// Directories held open while files below them are made, so that no rename or link planted by
// someone else between two steps can lead a file out of its destination.
//
// POSIX: a descriptor per directory; every step names one component relative to it (openat
// with O_NOFOLLOW and O_DIRECTORY, mkdirat, fstatat, renameat, unlinkat). Win32: each
// directory along the walk is held open without delete sharing, so that none of them can be
// renamed, removed or replaced while the walk holds it, and is refused when it is a reparse
// point (a junction or symbolic link); files are then reached by their full path through the
// held directories, in the extended-length form, so that a path longer than MAX_PATH is reached
// like any other. A refusal of this layer's own (not a directory, a link, a name that is no
// single component or too long) leaves its reason where LastSystemError finds it, as a failed
// system call does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_identity.h"
#include "platform/platform.h"

namespace platform {

inline constexpr size_t kHeldPathCapacity = 512;

class HeldDirectory {
  public:
    HeldDirectory() = default;
    ~HeldDirectory();
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;

    // Opens the directory at path (system form). A link at path itself is followed: the
    // caller chose the destination. false when it is not a directory that can be opened.
    bool OpenRoot(const char* path);
    // Moves on to the sub-directory name (one component, system code page), making it when it
    // is missing and make is true. false, with this object unchanged, when name is, or turns
    // into while this runs, anything but a directory (a symbolic link or junction above all),
    // or when it is missing (and not to be made) or cannot be made or opened. The directory
    // left stays held (one handle per level), so that Leave can go back to it.
    bool Enter(const char* name, bool make = true);
    // Holds the sub-directory name of parent, as Enter would from there, in place of whatever
    // this held; parent stays as it is. On Win32 parent must stay held while this is used:
    // this holds only the directories below it. false (this then holds nothing) as for Enter.
    bool EnterFrom(const HeldDirectory& parent, const char* name, bool make = true);
    // Goes back to the directory this entered the current one from. false, with nothing
    // changed, when the current one is the first this holds.
    bool Leave();
    // Closes everything held.
    void Release();
    // How many directories this holds: the first (opened or entered from another) and those
    // entered below it. 0 when nothing is held.
    size_t depth() const { return held_.size(); }

    // What is at name in this directory, without following a link there.
    PathKind Inspect(const char* name) const;
    // true when name is a file that its owner may not write (mode / read-only attribute).
    bool IsReadOnly(const char* name) const;
    // Whether name (not followed when it is a link) is of kind, lies on this directory's
    // device (volume), is, when a file, known by this one name alone (one link: not linked in
    // from elsewhere), and belongs to the user this process runs as; with privately, also that
    // no one else, the owner's group included, may write it (POSIX: owner and mode; Win32
    // keeps no owner this layer could compare, so there the kind, the volume and the links
    // count).
    bool IsOwnEntry(const char* name, PathKind kind, bool privately = false) const;
    // The identity of the entry at name, not followed when it is a link. false when nothing is
    // there or the system cannot tell.
    bool IdentityOf(const char* name, FileIdentity* identity) const;
    // The identity of this directory itself. false when nothing is held.
    bool Identity(FileIdentity* identity) const;
    // The names of the entries in this directory ("." and ".." left out), in the system's
    // code page. false when it cannot be listed.
    bool ListNames(std::vector<std::string>* names) const;
    // Opens the file name for reading, whoever owns it, never through a link, when it is a
    // plain file (not a directory, device or pipe). Win32: others may read it but not change,
    // rename or remove it while it is open. kNoFile otherwise.
    FileHandle OpenForReading(const char* name) const;
    // The path OpenRoot opened this by, in the system's form with a trailing separator (Win32
    // keeps it for the directories entered below as well). While this is held, it leads to
    // this directory on Win32, whose held handles pin every directory on it.
    const char* path() const { return path_; }
    // Creates name for writing; it must not exist yet, and a link is never followed. A file
    // that is to replace an existing one at replaced (may be nullptr) starts private to its
    // owner and gets the permission bits of the one it replaces, without the set-user-ID and
    // set-group-ID bits (POSIX), when that one belongs to the user this process runs as;
    // otherwise the usual permissions (0666 less the umask). kNoFile on failure.
    FileHandle CreateNewFile(const char* name, const char* replaced) const;
    // Creates name as CreateNewFile does, readable and writable by its owner alone (POSIX: mode
    // 0600). kNoFile on failure.
    FileHandle CreatePrivateFile(const char* name) const;
    // Opens the file name for reading, never through a link, when it is a file that IsOwnEntry
    // with privately would accept, judged on the file opened. kNoFile otherwise.
    FileHandle OpenOwnFile(const char* name) const;
    // Renames from over to within this directory. false on failure.
    bool Replace(const char* from, const char* to) const;
    // Removes the file name. false on failure.
    bool Remove(const char* name) const;
    // Removes the sub-directory name when it is empty. false on failure (also when not empty).
    bool RemoveEmptyDirectory(const char* name) const;

    // Durability in batches, without a flush per file while files are written: FlushFile makes
    // one closed file's data durable where the platform flushes files one by one (Win32:
    // FlushFileBuffers; POSIX: nothing, FlushVolume covers it); FlushVolume makes everything
    // written and renamed on the file system of this directory durable (POSIX: syncfs; Win32:
    // nothing more, the renames write through). false on failure.
    bool FlushFile(const char* name) const;
    bool FlushVolume() const;

  private:
    // POSIX: the descriptor of the directory. Win32: the handles of every directory entered,
    // the last being this one.
    std::vector<intptr_t> held_;
    // The directory's path in the system's form with a trailing separator, as the caller named
    // it; at most kHeldPathCapacity bytes with its NUL.
    char path_[kHeldPathCapacity] = {};
    // Whether the first directory held is one that OpenRoot opened (the caller's choice, which
    // Win32 does not compare with its path) rather than one entered from another.
    bool firstIsRoot_ = false;
    // Win32: the same directory's full path in the extended-length form with a trailing
    // separator, through which the files below are reached. Empty on POSIX.
    std::wstring extended_;
};

// The implementations' report of a change made on the disk to the afterChange seam (when
// changed is true). Answers changed.
bool NoteChange(bool changed);

}  // namespace platform
