#include "tools/zkarc/create/collect.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>

#include "input/cp437.h"
#include "output/safe_names.h"
#include "platform/source_files.h"
#include "platform/system_error.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The stored name of a path relative to the archive's root: code page 437, backslashes; or
// the reason it cannot be stored.
bool StoredName(const fs::path& relative, std::string* name, std::string* reason) {
    if (!Utf8ToCp437(Utf8(relative), name)) {
        *reason = "the name has characters code page 437 lacks";
        return false;
    }
    std::replace(name->begin(), name->end(), '/', '\\');
    if (name->size() > kMaxTextLength) {
        *reason = "the name is longer than 32767 bytes";
        return false;
    }
    if (!IsSafeStoredName(name->data(), name->size(), false)) {
        *reason = "extraction would refuse this name";
        return false;
    }
    return true;
}

// The part of an input's path that is kept in the stored names of its files: a relative path
// inside the current directory whole, an absolute one without its root, any other from its
// last component on.
bool Rooted(const fs::path& given) {
    return given.has_root_name() || given.has_root_directory();
}

fs::path StoredPrefix(const fs::path& given) {
    const bool inside = !Rooted(given) && (given.begin() == given.end() || *given.begin() != "..");
    fs::path prefix = inside ? given : Rooted(given) ? given.relative_path() : given.filename();
    if (prefix == "." || prefix == "..") prefix.clear();
    return prefix;
}

// An input as a path: normal, without a separator at the end ("dir/" is "dir").
fs::path Named(const std::string& input) {
    fs::path named = fs::path(input).lexically_normal();
    if (!named.empty() && !named.has_filename() && named.has_relative_path()) {
        named = named.parent_path();
    }
    return named;
}

// The system's reason for the failure just met.
std::string LastReason() {
    return platform::SystemErrorText(platform::LastSystemError());
}

// Why the file cannot be opened for reading (the system's reason), or empty when it can.
std::string OpenFailure(const fs::path& path) {
    const platform::FileHandle file = platform::OpenSource(path);
    if (file == platform::kNoFile) return LastReason();
    platform::CloseFile(file);
    return "";
}

class Collector {
  public:
    explicit Collector(const CollectOptions& options) : options_(options) {}

    void Input(const std::string& input) {
        const fs::path named = Named(input);
        const fs::path prefix = StoredPrefix(named);
        if (Rooted(named) && !rootNoted_) {
            rootNoted_ = true;
            if (options_.rootRemoved) options_.rootRemoved();
        }
        if (!prefix.empty() && Excluded(prefix)) return;
        // Where it is read from: below the directory given, when it is relative.
        fs::path given = options_.directory.empty() || Rooted(named)
                             ? named
                             : (options_.directory / named).lexically_normal();
        if (!given.empty() && !given.has_filename() && given.has_relative_path()) {
            given = given.parent_path();
        }
        platform::SourceFacts own;
        if (!platform::LookAtSource(given, false, &own)) {
            Skip(input, LastReason());
            return;
        }
        const platform::SourceFacts facts = Followed(given, own);
        if (facts.kind == platform::PathKind::Directory) {
            Directory(input, given, prefix);
        } else if (prefix.empty()) {
            Skip(input, "no name to store it under");
        } else {
            File(given, prefix, facts, own.kind);
        }
    }

    std::vector<InputFile> Take() { return std::move(files_); }

  private:
    // What a name (own: what it is itself) stands for: a link is followed when links are.
    platform::SourceFacts Followed(const fs::path& path, const platform::SourceFacts& own) const {
        platform::SourceFacts facts = own;
        if (own.kind == platform::PathKind::Link && options_.followLinks &&
            !platform::LookAtSource(path, true, &facts)) {
            facts = platform::SourceFacts{};
        }
        return facts;
    }

    // The files below a directory, in name order.
    void Directory(const std::string& input, const fs::path& given, const fs::path& prefix) {
        std::vector<InputFile> found;
        pending_ = &found;
        Walk(input, given, given, prefix);
        pending_ = nullptr;
        std::sort(found.begin(), found.end(), [](const InputFile& a, const InputFile& b) {
            return a.storedName < b.storedName;
        });
        for (InputFile& file : found) Add(std::move(file));
    }

    // The files below directory, which lies at or below the input given. A directory that
    // cannot be read is skipped with its reason and the rest goes on; a link to a directory is
    // never walked into; what is excluded is passed over, an excluded directory not walked. A
    // directory with nothing in it leaves no trace in the archive, and is reported.
    void Walk(const std::string& input, const fs::path& given, const fs::path& directory,
              const fs::path& prefix) {
        const std::string shown = directory == given ? input : Utf8(directory);
        std::vector<fs::path> names;
        if (!platform::ListSourceDirectory(directory, &names)) {
            Skip(shown, "cannot read the directory: " + LastReason());
            return;
        }
        if (names.empty()) {
            Skip(shown, "an empty directory (the format keeps no directories)");
            return;
        }
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names) {
            const fs::path path = directory / name;
            const fs::path relative = prefix / path.lexically_relative(given);
            if (Excluded(relative)) continue;
            platform::SourceFacts own;
            if (!platform::LookAtSource(path, false, &own)) {
                Skip(Utf8(path), LastReason());
                continue;
            }
            if (own.kind == platform::PathKind::Directory) {
                Walk(input, given, path, prefix);
                continue;
            }
            const platform::SourceFacts facts = Followed(path, own);
            if (facts.kind == platform::PathKind::Directory) {
                Skip(Utf8(path), "a symbolic link to a directory (not followed)");
                continue;
            }
            File(path, relative, facts, own.kind);
        }
    }

    bool Excluded(const fs::path& relative) const {
        if (!options_.excluded) return false;
        std::string name = Utf8(relative);
        std::replace(name.begin(), name.end(), '/', '\\');
        return options_.excluded(name);
    }

    // What the file is when the run writes it itself, else "".
    std::string OutputKind(const fs::path& path) const {
        platform::FileIdentity identity;
        if (options_.outputs.empty() || !platform::IdentityOf(path, &identity)) return "";
        for (const RunOutput& output : options_.outputs) {
            if (output.identity == identity) return output.what;
        }
        return "";
    }

    // One file: facts tell what it is (after a followed link), ownKind what the name is.
    void File(const fs::path& path, const fs::path& relative, const platform::SourceFacts& facts,
              platform::PathKind ownKind) {
        const std::string shown = Utf8(path);
        if (ownKind == platform::PathKind::Link && !options_.followLinks) {
            Skip(shown, "a symbolic link (--dereference stores what it points to)");
            return;
        }
        if (facts.kind == platform::PathKind::Missing) {
            Skip(shown, "a symbolic link to nothing");
            return;
        }
        if (facts.kind != platform::PathKind::File) {
            Skip(shown, "a special file (device, pipe or socket)");
            return;
        }
        if (const std::string output = OutputKind(path); !output.empty()) {
            if (options_.isOutput) options_.isOutput(shown, output);
            return;
        }
        InputFile file{path, "", 0, 0, 0};
        std::string reason;
        if (!StoredName(relative, &file.storedName, &reason)) {
            Skip(shown, reason);
            return;
        }
        file.size = facts.size;
        if (file.size > kMaxEntrySize) {
            Skip(shown, "larger than the format allows (2 GiB - 1 byte)");
            return;
        }
        if (const std::string failed = OpenFailure(path); !failed.empty()) {
            Skip(shown, failed);
            return;
        }
        bool clamped = false;
        DosDateTime(facts.lastWrite, &file.dosDate, &file.dosTime, &clamped, options_.dates);
        if (clamped && options_.dateClamped) {
            options_.dateClamped(shown, file.dosDate == DosDate(1980, 1, 1)
                                            ? "dated before 1980: stored as 1980-01-01 00:00:00"
                                            : "dated after 2107: stored as 2107-12-31 23:59:58");
        }
        if (pending_) {
            pending_->push_back(std::move(file));
        } else {
            Add(std::move(file));
        }
    }

    void Add(InputFile file) {
        if (!seen_.insert(file.storedName).second) {
            Skip(Utf8(file.source),
                 "its name " + Cp437ToUtf8(file.storedName.c_str()) + " is already stored");
            return;
        }
        files_.push_back(std::move(file));
    }

    void Skip(const std::string& path, const std::string& reason) {
        if (options_.skipped) options_.skipped(path, reason);
    }

    const CollectOptions& options_;
    std::set<std::string> seen_;
    std::vector<InputFile> files_;
    std::vector<InputFile>* pending_ = nullptr;  // a directory's files, sorted before they count
    bool rootNoted_ = false;
};

}  // namespace

std::vector<InputFile> CollectInputs(const std::vector<std::string>& inputs,
                                     const CollectOptions& options) {
    Collector collector(options);
    for (const std::string& input : inputs) collector.Input(input);
    return collector.Take();
}

fs::path StoredPartOf(const std::string& input) {
    return StoredPrefix(Named(input));
}

void DosDateTime(fs::file_time_type written, uint16_t* dosDate, uint16_t* dosTime, bool* clamped,
                 const DateRule& rule) {
    // Seconds since 1970 in 64 bits: the Win32 build's time_t has 32 and ends in 2038.
    const int64_t when = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::file_clock::to_sys(written).time_since_epoch())
                             .count();
    CivilTime civil;
    const bool converted = ToCivilTime(when, rule, &civil);
    // A time the C library cannot convert (some take none after 2038 or 3000) lies far outside
    // the range on one side: after 2100 it is late, else early.
    constexpr int64_t kYear2100 = 4102444800;
    const int year = converted ? civil.year : when > kYear2100 ? 9999 : 0;
    *clamped = year < 1980 || year > 2107;
    if (year < 1980) {
        *dosDate = DosDate(1980, 1, 1);
        *dosTime = DosTime(0, 0, 0);
    } else if (year > 2107) {
        *dosDate = DosDate(2107, 12, 31);
        *dosTime = DosTime(23, 59, 59);
    } else {
        *dosDate = DosDate(year, civil.month, civil.day);
        *dosTime = DosTime(civil.hour, civil.minute, civil.second);
    }
}
