#include "tools/zkarc/delta/release_delta.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>
#include <utility>

#include "platform/interrupt.h"
#include "platform/source_files.h"
#include "tools/zkarc/delta/same_content.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

fs::path FromUtf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// The path made absolute, so that the paths the walk reports can be told apart from the inputs.
fs::path Absolute(const fs::path& path) {
    std::error_code failure;
    const fs::path absolute = fs::absolute(path.empty() ? fs::path(".") : path, failure);
    return failure ? path : absolute.lexically_normal();
}

// What is at path, a link not followed; Missing when nothing is or it cannot be looked at.
platform::PathKind KindAt(const fs::path& path) {
    platform::SourceFacts facts;
    return platform::LookAtSource(path, false, &facts) ? facts.kind : platform::PathKind::Missing;
}

// The directory that holds a stored name ("a\b" for "a\b\c"), or empty at the top.
std::string StoredParent(const std::string& name) {
    const size_t separator = name.rfind('\\');
    return separator == std::string::npos ? std::string() : name.substr(0, separator);
}

size_t Depth(const std::string& name) {
    return static_cast<size_t>(std::count(name.begin(), name.end(), '\\'));
}

// A file of the old release: where it is below the old root, and its size.
struct OldFile {
    fs::path relative;
    uint64_t size = 0;
};

class DeltaRun {
  public:
    explicit DeltaRun(const DeltaSettings& settings)
        : settings_(settings),
          oldRoot_(Absolute(settings.oldRoot)),
          newRoot_(Absolute(settings.newRoot)) {}

    bool Run(const std::vector<std::string>& inputs, std::vector<InputFile>* files,
             ReleaseDelta* delta) {
        CollectOld(inputs);
        if (platform::Interrupted() || !KeepChanged(files, delta)) return false;
        FindRemovals(delta);
        ReportKept();
        return !platform::Interrupted();
    }

  private:
    // The old release's files over the same inputs, each input by its stored part.
    void CollectOld(const std::vector<std::string>& inputs) {
        CollectOptions options;
        options.directory = oldRoot_;
        options.excluded = settings_.excluded;
        options.skipped = [this](const std::string& path, const std::string& reason) {
            skipped_.emplace_back(path, reason);
        };
        std::vector<std::string> oldInputs;
        for (const std::string& input : inputs) {
            const fs::path part = StoredPartOf(input);
            oldInputs.push_back(part.empty() ? std::string(".") : part.string());
            oldInputs_.insert(oldInputs.back());
        }
        for (InputFile& file : CollectInputs(oldInputs, options)) {
            old_[file.storedName] = {file.source.lexically_relative(oldRoot_), file.size};
        }
    }

    // Leaves out the new files whose bytes the old release's files of the same name hold.
    bool KeepChanged(std::vector<InputFile>* files, ReleaseDelta* delta) {
        std::vector<InputFile> changed;
        for (InputFile& file : *files) {
            if (platform::Interrupted()) return false;
            newNames_.insert(file.storedName);
            const auto found = old_.find(file.storedName);
            if (found != old_.end() && found->second.size == file.size &&
                SameContent(file.source, oldRoot_ / found->second.relative)) {
                ++delta->unchanged;
                continue;
            }
            changed.push_back(std::move(file));
        }
        *files = std::move(changed);
        return true;
    }

    // The old files the new release lacks (nothing of the new tree stands at their place), then
    // the directories that held them and hold nothing else.
    void FindRemovals(ReleaseDelta* delta) {
        for (const auto& [name, file] : old_) {
            if (newNames_.count(name) > 0 ||
                KindAt(newRoot_ / file.relative) != platform::PathKind::Missing) {
                continue;
            }
            delta->removedFiles.push_back(name);
            removed_.insert(file.relative);
            std::string stored = StoredParent(name);
            for (fs::path directory = file.relative.parent_path();
                 !directory.empty() && !stored.empty();
                 directory = directory.parent_path(), stored = StoredParent(stored)) {
                candidates_.emplace(directory, stored);
            }
        }
        for (const auto& [directory, stored] : candidates_) {
            if (Removable(directory)) delta->removedDirectories.push_back(stored);
        }
        std::sort(delta->removedDirectories.begin(), delta->removedDirectories.end(),
                  [](const std::string& a, const std::string& b) {
                      return Depth(a) != Depth(b) ? Depth(a) > Depth(b) : a < b;
                  });
    }

    // Whether a directory that held removed files goes: the new tree has no directory there,
    // and it holds nothing but removed files and directories that go.
    bool Removable(const fs::path& directory) {
        if (const auto known = removable_.find(directory); known != removable_.end()) {
            return known->second;
        }
        bool removable = KindAt(newRoot_ / directory) != platform::PathKind::Directory;
        std::vector<fs::path> names;
        removable = removable && platform::ListSourceDirectory(oldRoot_ / directory, &names);
        for (size_t i = 0; removable && i < names.size(); ++i) {
            const fs::path child = directory / names[i];
            switch (KindAt(oldRoot_ / child)) {
                case platform::PathKind::File:
                    removable = removed_.count(child) > 0;
                    break;
                case platform::PathKind::Directory:
                    removable = candidates_.count(child) > 0 && Removable(child);
                    break;
                default:
                    removable = false;
            }
        }
        removable_[directory] = removable;
        return removable;
    }

    // What the walk of the old release passed over and the new release lacks: it stays, said
    // once each. An input the old release lacks, an empty directory and what the new release
    // has as well (its own walk speaks of it) go without a word.
    void ReportKept() {
        if (!settings_.kept) return;
        for (const auto& [path, reason] : skipped_) {
            const fs::path relative = oldInputs_.count(path) > 0
                                          ? fs::path(path)
                                          : FromUtf8(path).lexically_relative(oldRoot_);
            const fs::path where = oldRoot_ / relative;
            const platform::PathKind kind = KindAt(where);
            if (kind == platform::PathKind::Missing) continue;
            if (kind == platform::PathKind::Directory) {
                std::vector<fs::path> names;
                if (platform::ListSourceDirectory(where, &names) && names.empty()) continue;
            } else if (KindAt(newRoot_ / relative) != platform::PathKind::Missing) {
                continue;
            }
            settings_.kept(Utf8((settings_.oldRoot / relative).lexically_normal()), reason);
        }
    }

    const DeltaSettings& settings_;
    const fs::path oldRoot_;
    const fs::path newRoot_;
    std::set<std::string> oldInputs_;
    std::map<std::string, OldFile> old_;  // by stored name
    std::vector<std::pair<std::string, std::string>> skipped_;
    std::set<std::string> newNames_;
    std::set<fs::path> removed_;                  // below the old root
    std::map<fs::path, std::string> candidates_;  // directories that held removed files
    std::map<fs::path, bool> removable_;
};

}  // namespace

bool ComputeDelta(const std::vector<std::string>& inputs, const DeltaSettings& settings,
                  std::vector<InputFile>* files, ReleaseDelta* delta) {
    *delta = ReleaseDelta{};
    return DeltaRun(settings).Run(inputs, files, delta);
}

payload::RemovalList RemovalsOf(const ReleaseDelta& delta, const std::string& base) {
    return {base, delta.removedFiles, delta.removedDirectories};
}
