/*
 * Decides whether the names an archive's later volumes take beside its first volume are free, and
 * which existing files belong to it. Each later name is built from the one before by
 * NextVolumeName. A file counts as a volume only when it is a regular file that StartsAsVolume
 * accepts for its number. Another first volume in the same directory whose second volume gets the
 * same name is a rival: while one exists, no later volumes are claimed. CheckVolumeNames refuses
 * names already taken by anything not claimed, and suggests one from NameWithVolumesOfItsOwn.
 */
#include "tools/zkarc/create/volume_names.h"

#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "tools/zkarc/create/user_paths.h"
#include "writer/volume_output.h"
#include "writer/writer.h"

namespace fs = std::filesystem;

namespace {

// Another archive's first volume beside path whose later volumes take the same names, or "".
std::string RivalFirstVolume(const std::string& path) {
    const fs::path given(path);
    const fs::path directory = given.parent_path();
    const std::string second = NextVolumeName(ToSystemPath(path), 2);
    std::error_code failure;
    // A directory that cannot be read ends the walk with no rival found.
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, failure);
         !failure && it != fs::directory_iterator(); it.increment(failure)) {
        if (it->path().filename() == given.filename()) continue;
        const std::string other = (directory / it->path().filename()).string();
        const std::string system = ToSystemPath(other);
        // system != second keeps the file that is itself the second volume from counting as a
        // rival.
        if (NextVolumeName(system, 2) == second && system != second &&
            platform::Inspect(system.c_str()) == platform::PathKind::File &&
            StartsAsVolume(system, 1)) {
            return other;
        }
    }
    return "";
}

// Where the file name of a user path starts.
size_t FileNameStart(const std::string& path) {
    // A ':' also ends the directory part, so in "C:a.zip" the file name starts after the colon.
    const size_t separator = path.find_last_of("/\\:");
    return separator == std::string::npos ? 0 : separator + 1;
}

bool Exists(const std::string& systemPath) {
    return platform::Inspect(systemPath.c_str()) != platform::PathKind::Missing;
}

}  // namespace

std::vector<std::string> LaterVolumesAt(const std::string& path) {
    const std::string system = ToSystemPath(path);
    std::vector<std::string> volumes;
    // Nothing is listed unless path holds a first volume that no rival shares its later names
    // with.
    if (platform::Inspect(system.c_str()) != platform::PathKind::File ||
        !StartsAsVolume(system, 1) || !RivalFirstVolume(path).empty()) {
        return volumes;
    }
    std::string name = system;
    // Stops at the first missing number or non-volume, so volumes after a gap are not listed.
    for (int32_t number = 2; number <= kMaxVolumeNumber; ++number) {
        name = NextVolumeName(name, number);
        if (platform::Inspect(name.c_str()) != platform::PathKind::File ||
            !StartsAsVolume(name, number)) {
            break;
        }
        volumes.push_back(name);
    }
    return volumes;
}

bool HasSeveralDots(const std::string& path) {
    // The search starts at the file name, so dots in directory names do not count.
    const size_t first = path.find('.', FileNameStart(path));
    return first != std::string::npos && path.find('.', first + 1) != std::string::npos;
}

std::string VolumeNamingRule(const std::string& path) {
    const std::string system = ToSystemPath(path);
    const std::string second = DisplayPath(NextVolumeName(system, 2));
    const std::string third = DisplayPath(NextVolumeName(system, 3));
    return "volumes take the archive's name up to its first dot (" +
           second.substr(FileNameStart(second)) + ", " + third.substr(FileNameStart(third)) +
           ", ...)";
}

std::string NameWithVolumesOfItsOwn(const std::string& path) {
    const size_t start = FileNameStart(path);
    // A last dot inside the directory part means the name has no extension.
    const size_t last = path.rfind('.');
    const size_t stemEnd = last == std::string::npos || last < start ? path.size() : last;
    std::string stem = path.substr(0, stemEnd);
    // For "a.b.zip" the stem "a.b" becomes "a_b", giving "a_b.zip", then "a_b-2.zip",
    // "a_b-3.zip"...
    for (size_t i = start; i < stem.size(); ++i) {
        if (stem[i] == '.') stem[i] = '_';
    }
    const std::string extension = path.substr(stemEnd);
    std::string candidate = stem + extension;
    for (int n = 2; n < 1000; ++n) {
        const std::string system = ToSystemPath(candidate);
        // A candidate is accepted only when it differs from path and neither it nor its second
        // volume exists.
        if (candidate != path && !Exists(system) && !Exists(NextVolumeName(system, 2))) break;
        candidate = stem + "-" + std::to_string(n) + extension;
    }
    return candidate;
}

bool CheckVolumeNames(const std::string& path, int32_t maxVolumes, bool* ownsLaterVolumes,
                      std::string* error) {
    const std::string system = ToSystemPath(path);
    const bool archiveThere =
        platform::Inspect(system.c_str()) == platform::PathKind::File && StartsAsVolume(system, 1);
    const std::string rival = RivalFirstVolume(path);
    *ownsLaterVolumes = archiveThere && rival.empty();
    std::string name = system;
    // Only names up to maxVolumes are checked; a file beyond that number is not looked at.
    for (int32_t number = 2; number <= maxVolumes; ++number) {
        name = NextVolumeName(name, number);
        const platform::PathKind kind = platform::Inspect(name.c_str());
        // A free name is always acceptable.
        if (kind == platform::PathKind::Missing) continue;
        if (*ownsLaterVolumes && kind == platform::PathKind::File && StartsAsVolume(name, number)) {
            continue;
        }
        *error = "cannot write volumes named after " + path + ": " + DisplayPath(name) +
                 " exists and " +
                 (!rival.empty() ? "may belong to the archive " + rival
                                 : std::string("is not a volume of an archive at ") + path) +
                 ". The " + VolumeNamingRule(path) + "; choose a name whose volumes are free, " +
                 "such as " + NameWithVolumesOfItsOwn(path);
        return false;
    }
    return true;
}
