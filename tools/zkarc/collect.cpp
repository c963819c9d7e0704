#include "tools/zkarc/collect.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

#include "input/cp437.h"
#include "output/safe_names.h"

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

// The part of an input's path that is kept in the stored names of its files.
fs::path StoredPrefix(const fs::path& given) {
    const bool inside = given.is_relative() && !given.has_root_name() &&
                        (given.begin() == given.end() || *given.begin() != "..");
    fs::path prefix = inside ? given : given.filename();
    if (prefix == "." || prefix == "..") prefix.clear();
    return prefix;
}

// Why the file cannot be opened for reading (the system's reason), or empty when it can.
std::string OpenFailure(const fs::path& path) {
#ifdef _WIN32
    return std::ifstream(path, std::ios::binary) ? "" : "cannot be opened for reading";
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::generic_category().message(errno);
    std::fclose(file);
    return "";
#endif
}

class Collector {
  public:
    explicit Collector(const CollectOptions& options) : options_(options) {}

    void Input(const std::string& input) {
        fs::path given = fs::path(input).lexically_normal();
        if (!given.empty() && !given.has_filename() && given.has_relative_path()) {
            given = given.parent_path();  // "dir/" is "dir"
        }
        const fs::path prefix = StoredPrefix(given);
        if (!prefix.empty() && Excluded(prefix)) return;
        std::error_code failure;
        const fs::file_status status = Status(given, &failure);
        if (failure) {
            Skip(input, failure.message());
            return;
        }
        if (fs::is_directory(status)) {
            Directory(input, given, prefix);
        } else if (prefix.empty()) {
            Skip(input, "no name to store it under");
        } else {
            File(given, prefix, status, fs::symlink_status(given, failure));
        }
    }

    std::vector<InputFile> Take() { return std::move(files_); }

  private:
    // A command-line input is followed when it is a link and links are followed.
    fs::file_status Status(const fs::path& path, std::error_code* failure) const {
        const fs::file_status own = fs::symlink_status(path, *failure);
        if (*failure || !fs::is_symlink(own)) return own;
        if (!options_.followLinks) return own;
        return fs::status(path, *failure);
    }

    // The files below a directory, in name order. A directory in which nothing is found is
    // empty or cannot be read: either way it leaves no trace in the archive, and is reported.
    void Directory(const std::string& input, const fs::path& given, const fs::path& prefix) {
        std::error_code failure;
        std::vector<InputFile> found;
        // The directory met last, until an entry below it shows up: its path, depth and name
        // as shown.
        fs::path awaiting = given;
        int awaitingDepth = -1;
        std::string awaitingShown = input;
        auto it = fs::recursive_directory_iterator(
            given, fs::directory_options::skip_permission_denied, failure);
        for (; !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
            if (!awaiting.empty() && it.depth() <= awaitingDepth) {
                NothingFoundIn(awaitingShown, awaiting);
            }
            awaiting.clear();
            const fs::path relative = prefix / it->path().lexically_relative(given);
            std::error_code own;
            const fs::file_status linkStatus = it->symlink_status(own);
            if (Excluded(relative)) {
                if (fs::is_directory(linkStatus)) it.disable_recursion_pending();
                continue;
            }
            if (fs::is_directory(linkStatus)) {
                awaiting = it->path();
                awaitingDepth = it.depth();
                awaitingShown = Utf8(awaiting);
                continue;
            }
            fs::file_status status = linkStatus;
            if (fs::is_symlink(linkStatus) && options_.followLinks) status = it->status(own);
            if (fs::is_directory(status)) {
                Skip(Utf8(it->path()), "a symbolic link to a directory (not followed)");
                continue;
            }
            pending_ = &found;
            File(it->path(), relative, status, linkStatus);
            pending_ = nullptr;
        }
        if (failure) {
            Skip(input, "cannot read the directory: " + failure.message());
        } else if (!awaiting.empty()) {
            NothingFoundIn(awaitingShown, awaiting);
        }
        std::sort(found.begin(), found.end(), [](const InputFile& a, const InputFile& b) {
            return a.storedName < b.storedName;
        });
        for (InputFile& file : found) Add(std::move(file));
    }

    // A directory in which the walk found no entry: one that cannot be read (the walk passes
    // over those), or an empty one, which the format cannot keep.
    void NothingFoundIn(const std::string& shown, const fs::path& directory) {
        std::error_code failure;
        fs::directory_iterator check(directory, failure);
        if (failure) {
            Skip(shown, "cannot read the directory: " + failure.message());
        } else {
            Skip(shown, "an empty directory (the format keeps no directories)");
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

    // One file: status is what it is (after a followed link), linkStatus what the name is.
    void File(const fs::path& path, const fs::path& relative, const fs::file_status& status,
              const fs::file_status& linkStatus) {
        const std::string shown = Utf8(path);
        if (fs::is_symlink(linkStatus) && !options_.followLinks) {
            Skip(shown, "a symbolic link (--dereference stores what it points to)");
            return;
        }
        if (!fs::exists(status)) {
            Skip(shown, "a symbolic link to nothing");
            return;
        }
        if (!fs::is_regular_file(status)) {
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
        std::error_code failure;
        file.size = fs::file_size(path, failure);
        if (failure) {
            Skip(shown, failure.message());
            return;
        }
        if (file.size > kMaxEntrySize) {
            Skip(shown, "larger than the format allows (2 GiB - 1 byte)");
            return;
        }
        if (const std::string failed = OpenFailure(path); !failed.empty()) {
            Skip(shown, failed);
            return;
        }
        const auto written = fs::last_write_time(path, failure);
        if (failure) {
            Skip(shown, "cannot read its date: " + failure.message());
            return;
        }
        bool clamped = false;
        DosDateTime(written, &file.dosDate, &file.dosTime, &clamped, options_.dates);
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
};

}  // namespace

std::vector<InputFile> CollectInputs(const std::vector<std::string>& inputs,
                                     const CollectOptions& options) {
    Collector collector(options);
    for (const std::string& input : inputs) collector.Input(input);
    return collector.Take();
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
