#include "tools/zkarc/volume_names.h"

#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "tools/zkarc/user_paths.h"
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
    for (fs::directory_iterator it(directory.empty() ? fs::path(".") : directory, failure);
         !failure && it != fs::directory_iterator(); it.increment(failure)) {
        if (it->path().filename() == given.filename()) continue;
        const std::string other = (directory / it->path().filename()).string();
        const std::string system = ToSystemPath(other);
        if (NextVolumeName(system, 2) == second && system != second &&
            platform::Inspect(system.c_str()) == platform::PathKind::File &&
            StartsAsVolume(system, 1)) {
            return other;
        }
    }
    return "";
}

}  // namespace

bool CheckVolumeNames(const std::string& path, int32_t maxVolumes, bool* ownsLaterVolumes,
                      std::string* error) {
    const std::string system = ToSystemPath(path);
    const bool archiveThere =
        platform::Inspect(system.c_str()) == platform::PathKind::File && StartsAsVolume(system, 1);
    const std::string rival = RivalFirstVolume(path);
    *ownsLaterVolumes = archiveThere && rival.empty();
    std::string name = system;
    for (int32_t number = 2; number <= maxVolumes; ++number) {
        name = NextVolumeName(name, number);
        const platform::PathKind kind = platform::Inspect(name.c_str());
        if (kind == platform::PathKind::Missing) continue;
        if (*ownsLaterVolumes && kind == platform::PathKind::File && StartsAsVolume(name, number)) {
            continue;
        }
        *error = "cannot write volumes named after " + path + ": " + DisplayPath(name) +
                 " exists and " +
                 (!rival.empty() ? "may belong to the archive " + rival
                                 : std::string("is not a volume of an archive at ") + path) +
                 "; choose another name";
        return false;
    }
    return true;
}
