#include "tools/zkarc/collect.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "archive/cp437.h"
#include "archive/safe_names.h"

namespace fs = std::filesystem;

namespace {

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

// The stored name of a path relative to the archive's root: code page 437, backslashes.
bool StoredName(const fs::path& relative, std::string* name, std::string* error) {
    const std::string utf8 = Utf8(relative);
    if (!Utf8ToCp437(utf8, name)) {
        *error = "cannot store " + utf8 + ": the name has characters code page 437 lacks";
        return false;
    }
    std::replace(name->begin(), name->end(), '/', '\\');
    if (!IsSafeStoredName(name->data(), name->size(), false)) {
        *error = "cannot store " + utf8 + ": extraction would refuse this name";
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

bool SameFile(const fs::path& a, const fs::path& b) {
    if (b.empty()) return false;
    std::error_code error;
    return fs::equivalent(a, b, error);
}

}  // namespace

bool CollectInputs(const std::vector<std::string>& inputs, const fs::path& skip,
                   std::vector<InputFile>* files, std::string* error) {
    std::set<std::string> seen;
    for (const std::string& input : inputs) {
        fs::path given = fs::path(input).lexically_normal();
        if (!given.empty() && !given.has_filename() && given.has_relative_path()) {
            given = given.parent_path();  // "dir/" is "dir"
        }
        const fs::path prefix = StoredPrefix(given);
        std::error_code failure;
        std::vector<InputFile> found;
        if (fs::is_directory(given, failure)) {
            for (auto it = fs::recursive_directory_iterator(given, failure);
                 !failure && it != fs::recursive_directory_iterator(); it.increment(failure)) {
                if (!it->is_regular_file(failure) || SameFile(it->path(), skip)) continue;
                found.push_back({it->path(), ""});
                if (!StoredName(prefix / it->path().lexically_relative(given),
                                &found.back().storedName, error)) {
                    return false;
                }
            }
            if (failure) {
                *error = "cannot read directory " + input + ": " + failure.message();
                return false;
            }
            std::sort(found.begin(), found.end(), [](const InputFile& a, const InputFile& b) {
                return a.storedName < b.storedName;
            });
        } else if (fs::is_regular_file(given, failure)) {
            if (prefix.empty()) {
                *error = "cannot store " + input + ": no name to store it under";
                return false;
            }
            if (SameFile(given, skip)) continue;
            found.push_back({given, ""});
            if (!StoredName(prefix, &found.back().storedName, error)) return false;
        } else {
            *error = "cannot add " + input + ": no such file or directory";
            return false;
        }
        for (InputFile& file : found) {
            if (!seen.insert(file.storedName).second) {
                *error = "the name " + file.storedName + " would be stored twice";
                return false;
            }
            files->push_back(std::move(file));
        }
    }
    return true;
}

bool LoadEntry(const InputFile& file, const std::string& comment, ArchiveWriterEntry* entry,
               std::string* error) {
    std::ifstream in(file.source, std::ios::binary);
    if (!in) {
        *error = "cannot open " + Utf8(file.source);
        return false;
    }
    entry->data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + Utf8(file.source);
        return false;
    }
    entry->name = file.storedName;
    entry->comment = comment;

    std::error_code failure;
    const auto written = fs::last_write_time(file.source, failure);
    if (failure) {
        *error = "cannot read the date of " + Utf8(file.source);
        return false;
    }
    const auto when = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(
            std::chrono::file_clock::to_sys(written)));
    std::tm local{};
#ifdef _WIN32
    const bool converted = localtime_s(&local, &when) == 0;
#else
    const bool converted = localtime_r(&when, &local) != nullptr;
#endif
    const int year = local.tm_year + 1900;
    if (!converted || year < 1980) {
        entry->dosDate = DosDate(1980, 1, 1);
        entry->dosTime = DosTime(0, 0, 0);
    } else if (year > 2107) {
        entry->dosDate = DosDate(2107, 12, 31);
        entry->dosTime = DosTime(23, 59, 59);
    } else {
        entry->dosDate = DosDate(year, local.tm_mon + 1, local.tm_mday);
        entry->dosTime = DosTime(local.tm_hour, local.tm_min, local.tm_sec);
    }
    return true;
}
