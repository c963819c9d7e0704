#include "install/transaction.h"

#include <algorithm>
#include <cstdio>

#include "output/staged_file.h"
#include "platform/directory.h"
#include "platform/platform.h"

ExtractionTransaction::ExtractionTransaction(ArchiveReader& reader, const char* destination,
                                             CommitMode mode)
    : reader_(reader),
      ownTree_(std::in_place, destination),
      tree_(*ownTree_),
      mode_(mode),
      paths_(static_cast<size_t>(reader.entryCount > 0 ? reader.entryCount : 0)),
      checked_(paths_.size()),
      refused_(paths_.size()) {
    if (!NewRunToken(&token_)) token_.clear();
}

ExtractionTransaction::ExtractionTransaction(ArchiveReader& reader, OutputTree& tree,
                                             CommitMode mode)
    : reader_(reader),
      tree_(tree),
      mode_(mode),
      paths_(static_cast<size_t>(reader.entryCount > 0 ? reader.entryCount : 0)),
      checked_(paths_.size()),
      refused_(paths_.size()) {
    if (!NewRunToken(&token_)) token_.clear();
}

ExtractionTransaction::~ExtractionTransaction() {
    Abandon();
}

std::string ExtractionTransaction::NameFor(int32_t index, const char* suffix) const {
    char name[64];
    if (token_.empty()) {
        // Without the random source (an archiver's run, which keeps no journal): a name that
        // is new for each entry all the same.
        std::snprintf(name, sizeof name, "~zk%08x%x.%s", NextTemporaryNumber(),
                      static_cast<unsigned>(index), suffix);
    } else {
        std::snprintf(name, sizeof name, "~zk%s%x.%s", token_.c_str(), static_cast<unsigned>(index),
                      suffix);
    }
    return name;
}

const OutputPath* ExtractionTransaction::PathOf(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= paths_.size()) return nullptr;
    const size_t at = static_cast<size_t>(index);
    if (!checked_[at]) {
        checked_[at] = 1;
        refused_[at] =
            !MakeOutputPath(tree_.destination(), reader_.StoredName(index), 1, &paths_[at]);
    }
    return refused_[at] ? nullptr : &paths_[at];
}

void ExtractionTransaction::AddMadeDirectories(const OutputPath& path, size_t missingFrom) {
    const std::string_view directories = path.directories();
    for (const char* p = directories.data(); p < directories.data() + directories.size();
         p = platform::CharNext(p)) {
        const size_t at = static_cast<size_t>(p - directories.data());
        if (*p != '\\' || at < missingFrom) continue;
        const std::string directory(directories.substr(0, at));
        bool known = false;
        for (const std::string& seen : journal_.madeDirectories) known = known || seen == directory;
        if (!known) journal_.madeDirectories.push_back(directory);
    }
}

bool ExtractionTransaction::TargetExists(int32_t index) {
    const OutputPath* path = PathOf(index);
    if (!path) return false;
    const platform::HeldDirectory* directory = tree_.DirectoryOf(*path, false);
    return directory && directory->Inspect(path->leafName()) != platform::PathKind::Missing;
}

int32_t ExtractionTransaction::Begin(const std::vector<bool>* only) {
    if (mode_ != CommitMode::AllOrNothing || begun_) return StatusOk;
    journal_ = Journal{};
    expected_.clear();
    undo_ = UndoResult{};
    journal_.token = token_;
    for (int32_t index = 0; index < reader_.entryCount; ++index) {
        if (only != nullptr &&
            (static_cast<size_t>(index) >= only->size() || !(*only)[static_cast<size_t>(index)])) {
            continue;
        }
        const OutputPath* path = PathOf(index);
        if (!path) continue;  // refused when it is staged
        JournalFile file;
        file.path = path->relative;
        size_t missingFrom = std::string::npos;
        if (const platform::HeldDirectory* directory =
                tree_.DirectoryOf(*path, false, &missingFrom)) {
            file.existed = directory->Inspect(path->leafName()) != platform::PathKind::Missing;
            // The identity of what is there: the commit moves only that very file aside, and
            // the undo puts only that one back.
            if (file.existed && !directory->IdentityOf(path->leafName(), &file.identity)) {
                reader_.OnStatus(StatusCannotCreateFile, nullptr);
                return StatusCannotCreateFile;
            }
            if (file.existed && !expected_.count(file.path)) expected_[file.path] = file.identity;
        } else {
            // A missing directory is made by the run; anything else in the way refuses the
            // entry when it is staged, and what is there is left alone.
            file.existed = missingFrom == std::string::npos;
            if (!file.existed) AddMadeDirectories(*path, missingFrom);
        }
        file.staged = NameFor(index, "new");
        file.backup = NameFor(index, "old");
        journal_.files.push_back(std::move(file));
    }
    failedRemoval_.clear();
    removedFiles_.clear();
    prunedDirectories_.clear();
    if (!RecordRemovals()) {
        reader_.OnStatus(StatusCannotCreateFile, nullptr);
        return StatusCannotCreateFile;
    }
    const platform::HeldDirectory* root = tree_.Root(true);
    if (token_.empty() || !root || !root->Identity(&journal_.destination) ||
        !WriteJournal(*root, journal_)) {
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
    const OutputPath* path = PathOf(index);
    if (!path) return FailEntry(StatusCannotCreateFile);
    // The backup name must be free, so that the commit never renames a target over something.
    StagedFile file(tree_, *path);
    if (!file.Create(NameFor(index, "new").c_str(), NameFor(index, "old").c_str())) {
        return FailEntry(StatusCannotCreateFile);
    }
    // The reader tells its own failures; the staged file goes with its object.
    const int32_t result = reader_.ExtractTo(index, file.Target());
    if (result != StatusOk) return result;
    const ArchiveEntry& entry = reader_.entries[index];
    file.Finish(entry.dosDate, entry.dosTime, false);
    if (mode_ == CommitMode::EachEntry && !file.replacing()) {
        // A new file needs no flush: nothing is lost if it is not on the disk yet.
        return file.PutInPlace() ? StatusOk : FailEntry(StatusCannotCreateFile);
    }
    file.Keep();
    waiting_.push_back(Waiting{index});
    return StatusOk;
}

int32_t ExtractionTransaction::Commit(int32_t* failedIndex) {
    const bool allOrNothing = mode_ == CommitMode::AllOrNothing;
    // One batch of flushes for the data of every staged file.
    bool flushed = true;
    for (const Waiting& file : waiting_) {
        flushed = flushed && FlushStaged(tree_, paths_[static_cast<size_t>(file.index)],
                                         NameFor(file.index, "new").c_str());
    }
    const platform::HeldDirectory* root = tree_.Root(false);
    flushed = flushed && (waiting_.empty() || (root && root->FlushVolume()));
    for (size_t i = 0; i < waiting_.size(); ++i) {
        const int32_t index = waiting_[i].index;
        if (!flushed || !PutInPlace(index)) {
            if (failedIndex) *failedIndex = index;
            // The entries put in place stay (EachEntry); the others are dropped.
            waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<ptrdiff_t>(i));
            Abandon();
            return StatusCannotCreateFile;
        }
    }
    const int32_t last = waiting_.empty() ? 0 : waiting_.back().index;
    waiting_.clear();
    // The removals go aside once every new file is in place: each only when it is still the
    // file the journal recorded.
    for (const Removal& removal : removing_) {
        const JournalFile& file = journal_.files[removal.journalIndex];
        if (!MoveAside(tree_, removal.path, file.backup.c_str(), &file.identity)) {
            if (failedIndex) *failedIndex = -1;
            failedRemoval_ = removal.stored;
            Abandon();
            return StatusCannotCreateFile;
        }
    }
    std::vector<std::string> removed;
    for (Removal& removal : removing_) removed.push_back(std::move(removal.stored));
    removing_.clear();
    if (allOrNothing && begun_) {
        // The journal's new name is the moment of the commit: from here on, a run that ends
        // early is completed, not undone.
        const std::string inForce = JournalFileName(token_, JournalState::InForce);
        const std::string done = JournalFileName(token_, JournalState::Done);
        if (!root || !root->FlushVolume() || !root->Replace(inForce.c_str(), done.c_str())) {
            if (failedIndex) *failedIndex = last;
            Abandon();
            return StatusCannotCreateFile;
        }
        root->FlushVolume();
        begun_ = false;
        // A leftover that stays keeps the journal, so that the next start removes it.
        if (RemoveLeftovers(tree_, journal_, &prunedDirectories_)) root->Remove(done.c_str());
    }
    journal_ = Journal{};
    removedFiles_ = std::move(removed);
    return StatusOk;
}

void ExtractionTransaction::SetRemovals(std::vector<std::string> files,
                                        std::vector<std::string> directories) {
    removals_ = std::move(files);
    removedDirectories_ = std::move(directories);
}

bool ExtractionTransaction::RecordRemovals() {
    removing_.clear();
    for (size_t k = 0; k < removals_.size(); ++k) {
        Removal removal{removals_[k], {}, 0};
        if (!MakeOutputPath(tree_.destination(), removal.stored, 1, &removal.path)) {
            failedRemoval_ = removal.stored;
            return false;
        }
        // A name the run extracts too is no removal.
        bool extracted = false;
        for (const JournalFile& file : journal_.files) {
            extracted = extracted || file.path == removal.path.relative;
        }
        size_t missingFrom = std::string::npos;
        const platform::HeldDirectory* directory =
            tree_.DirectoryOf(removal.path, false, &missingFrom);
        const char* leaf = removal.path.leafName();
        if (!extracted && !directory && missingFrom != std::string::npos) continue;  // gone
        if (!extracted && directory && directory->Inspect(leaf) == platform::PathKind::Missing) {
            continue;
        }
        // Only a plain file of the user's own, known by this name alone: never a directory
        // that may hold the user's files, never a link.
        JournalFile file;
        file.path = removal.path.relative;
        file.existed = true;
        file.backup = NameFor(reader_.entryCount + static_cast<int32_t>(k), "old");
        if (extracted || !directory || !directory->IsOwnEntry(leaf, platform::PathKind::File) ||
            !directory->IdentityOf(leaf, &file.identity)) {
            failedRemoval_ = removal.stored;
            return false;
        }
        removal.journalIndex = journal_.files.size();
        journal_.files.push_back(std::move(file));
        removing_.push_back(std::move(removal));
    }
    std::vector<std::string> pruned;
    for (const std::string& stored : removedDirectories_) {
        OutputPath path;
        if (MakeOutputPath(tree_.destination(), stored, 1, &path)) pruned.push_back(path.relative);
    }
    // Deepest first, so that a directory emptied of its sub-directories goes too.
    std::stable_sort(pruned.begin(), pruned.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '\\') > std::count(b.begin(), b.end(), '\\');
    });
    journal_.prunedDirectories = std::move(pruned);
    return true;
}

bool ExtractionTransaction::PutInPlace(int32_t index) {
    const OutputPath& path = paths_[static_cast<size_t>(index)];
    const std::string staged = NameFor(index, "new");
    if (mode_ != CommitMode::AllOrNothing) {
        return PutStagedInPlace(tree_, path, staged.c_str(), nullptr);
    }
    const auto known = expected_.find(path.relative);
    platform::FileIdentity placed;
    if (!CommitStaged(tree_, path, staged.c_str(), NameFor(index, "old").c_str(),
                      known == expected_.end() ? nullptr : &known->second, &placed)) {
        return false;
    }
    // A later entry of the same name moves this file aside in its turn.
    expected_[path.relative] = placed;
    return true;
}

void ExtractionTransaction::Abandon() {
    if (begun_) {
        // The undo is on the disk before the journal that would repeat it goes; an undo that
        // could not be finished keeps it, for the next start.
        const platform::HeldDirectory* root = tree_.Root(false);
        undo_ = UndoJournal(tree_, journal_);
        undo_.complete = undo_.complete && root && root->FlushVolume();
        if (undo_.complete) {
            root->Remove(JournalFileName(token_, JournalState::InForce).c_str());
        }
        begun_ = false;
    } else {
        for (const Waiting& file : waiting_) {
            RemoveStaged(tree_, paths_[static_cast<size_t>(file.index)],
                         NameFor(file.index, "new").c_str());
        }
    }
    waiting_.clear();
    journal_ = Journal{};
}
