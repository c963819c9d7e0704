#include "install/transaction.h"

#include <cstdio>

#include "output/output_file.h"
#include "output/output_path.h"
#include "platform/directory.h"
#include "platform/platform.h"

namespace {

// The path below destination of every entry that Extract would accept, "" for the others.
std::string RelativePath(const ArchiveReader& reader, int32_t index, const char* destination) {
    char path[kOutputPathCapacity];
    int32_t below = 0;
    if (!reader.OutputPathOf(index, destination, 1, path, &below)) return std::string();
    return std::string(path + below);
}

// The directories above path that do not exist yet, parents first, each named once.
void AddMissingDirectories(const char* destination, const std::string& path,
                           std::vector<std::string>* missing) {
    for (const char* p = path.c_str(); *p; p = platform::CharNext(p)) {
        if (*p != '\\') continue;
        const std::string directory = path.substr(0, static_cast<size_t>(p - path.c_str()));
        char full[kOutputPathCapacity];
        if (JoinOutputPath(destination, directory.c_str(), full, sizeof full) < 0) return;
        if (platform::Inspect(full) != platform::PathKind::Missing) continue;
        bool known = false;
        for (const std::string& seen : *missing) known = known || seen == directory;
        if (!known) missing->push_back(directory);
    }
}

}  // namespace

ExtractionTransaction::ExtractionTransaction(ArchiveReader& reader, const char* destination,
                                             CommitMode mode)
    : reader_(reader), destination_(destination), mode_(mode), token_(NextTemporaryNumber()) {}

ExtractionTransaction::~ExtractionTransaction() {
    Abandon();
}

std::string ExtractionTransaction::NameFor(int32_t index, const char* suffix) const {
    char name[40];
    std::snprintf(name, sizeof name, "~zk%08x%x.%s", token_, static_cast<unsigned>(index), suffix);
    return name;
}

int32_t ExtractionTransaction::Begin(const std::vector<bool>* only) {
    if (mode_ != CommitMode::AllOrNothing || begun_) return StatusOk;
    journal_ = Journal{};
    const char* destination = destination_.c_str();
    for (int32_t index = 0; index < reader_.entryCount; ++index) {
        if (only != nullptr &&
            (static_cast<size_t>(index) >= only->size() || !(*only)[static_cast<size_t>(index)])) {
            continue;
        }
        JournalFile file;
        file.path = RelativePath(reader_, index, destination);
        if (file.path.empty()) continue;  // refused when it is staged
        AddMissingDirectories(destination, file.path, &journal_.madeDirectories);
        char full[kOutputPathCapacity];
        file.existed = JoinOutputPath(destination, file.path.c_str(), full, sizeof full) < 0 ||
                       platform::Inspect(full) != platform::PathKind::Missing;
        file.staged = NameFor(index, "new");
        file.backup = NameFor(index, "old");
        journal_.files.push_back(std::move(file));
    }
    platform::HeldDirectory root;
    std::string leaf;
    if (!OpenParentOf(root, destination, kJournalName, true, &leaf) ||
        !WriteJournal(root, journal_, kJournalName)) {
        reader_.OnStatus(StatusCannotCreateFile, nullptr);
        return StatusCannotCreateFile;
    }
    begun_ = true;
    return StatusOk;
}

int32_t ExtractionTransaction::FailEntry(int32_t code) {
    reader_.OnStatus(code, nullptr);
    return code;
}

int32_t ExtractionTransaction::Stage(int32_t index) {
    if (mode_ == CommitMode::AllOrNothing && !begun_) return FailEntry(StatusCannotCreateFile);
    if (index < 0 || index >= reader_.entryCount || !reader_.entries) {
        return FailEntry(StatusBadIndex);
    }
    StagedFile file;
    file.index = index;
    file.path = RelativePath(reader_, index, destination_.c_str());
    file.staged = NameFor(index, "new");
    file.backup = NameFor(index, "old");
    platform::HeldDirectory directory;
    std::string leaf;
    if (file.path.empty() ||
        !OpenParentOf(directory, destination_.c_str(), file.path, true, &leaf)) {
        return FailEntry(StatusCannotCreateFile);
    }
    // Only a plain, writable file (or nothing) is replaced; the backup name must be free.
    const platform::PathKind kind = directory.Inspect(leaf.c_str());
    const bool replacing = kind == platform::PathKind::File;
    if ((kind != platform::PathKind::Missing && !replacing) ||
        (replacing && directory.IsReadOnly(leaf.c_str())) ||
        directory.Inspect(file.backup.c_str()) != platform::PathKind::Missing) {
        return FailEntry(StatusCannotCreateFile);
    }
    const platform::FileHandle handle =
        directory.CreateNewFile(file.staged.c_str(), replacing ? leaf.c_str() : nullptr);
    if (handle == platform::kNoFile) return FailEntry(StatusCannotCreateFile);

    // The reader tells its own failures.
    const int32_t result = reader_.DecodeInto(index, FileTarget(handle));
    if (result == StatusOk) {
        const ArchiveEntry& entry = reader_.entries[index];
        // A date the platform cannot convert leaves the time of writing.
        platform::SetLastWriteTime(handle, entry.dosDate, entry.dosTime);
    }
    platform::CloseFile(handle);
    if (result != StatusOk) {
        directory.Remove(file.staged.c_str());
        return result;
    }
    if (mode_ == CommitMode::EachEntry && !replacing) {
        // A new file needs no flush: nothing is lost if it is not on the disk yet.
        if (!directory.Replace(file.staged.c_str(), leaf.c_str())) {
            directory.Remove(file.staged.c_str());
            return FailEntry(StatusCannotCreateFile);
        }
        return StatusOk;
    }
    file.waiting = true;
    staged_.push_back(std::move(file));
    return StatusOk;
}

int32_t ExtractionTransaction::Commit(int32_t* failedIndex) {
    const bool allOrNothing = mode_ == CommitMode::AllOrNothing;
    platform::HeldDirectory root;
    platform::HeldDirectory directory;
    std::string leaf;
    // One batch of flushes for the data of every staged file.
    bool flushed = root.OpenRoot(destination_.c_str());
    for (const StagedFile& file : staged_) {
        flushed = flushed &&
                  OpenParentOf(directory, destination_.c_str(), file.path, false, &leaf) &&
                  directory.FlushFile(file.staged.c_str());
    }
    flushed = flushed && (staged_.empty() || root.FlushVolume());
    for (StagedFile& file : staged_) {
        bool placed =
            flushed && OpenParentOf(directory, destination_.c_str(), file.path, false, &leaf);
        if (placed && allOrNothing &&
            directory.Inspect(leaf.c_str()) != platform::PathKind::Missing) {
            placed = directory.Replace(leaf.c_str(), file.backup.c_str());
        }
        placed = placed && directory.Replace(file.staged.c_str(), leaf.c_str());
        if (!placed) {
            if (failedIndex) *failedIndex = file.index;
            directory.Release();  // Win32: a held directory could not be removed by the undo
            Abandon();
            return StatusCannotCreateFile;
        }
        file.waiting = false;
    }
    if (allOrNothing && begun_) {
        // The journal's new name is the moment of the commit: from here on, a run that ends
        // early is completed, not undone.
        if (!root.FlushVolume() || !root.Replace(kJournalName, kJournalDoneName)) {
            if (failedIndex) *failedIndex = staged_.empty() ? 0 : staged_.back().index;
            Abandon();
            return StatusCannotCreateFile;
        }
        root.FlushVolume();
        begun_ = false;
        RemoveLeftovers(destination_.c_str(), journal_);
        root.Remove(kJournalDoneName);
    }
    staged_.clear();
    journal_ = Journal{};
    return StatusOk;
}

void ExtractionTransaction::Abandon() {
    if (begun_) {
        // The undo is on the disk before the journal that would repeat it goes.
        platform::HeldDirectory root;
        if (UndoJournal(destination_.c_str(), journal_) && root.OpenRoot(destination_.c_str()) &&
            root.FlushVolume()) {
            root.Remove(kJournalName);
        }
        begun_ = false;
    } else {
        platform::HeldDirectory directory;
        std::string leaf;
        for (const StagedFile& file : staged_) {
            if (file.waiting &&
                OpenParentOf(directory, destination_.c_str(), file.path, false, &leaf)) {
                directory.Remove(file.staged.c_str());
            }
        }
    }
    staged_.clear();
    journal_ = Journal{};
}
