#include "tools/zkarc/create/archive_sinks.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "platform/file_identity.h"
#include "platform/terminal.h"
#include "tools/zkarc/create/messages.h"
#include "tools/zkarc/create/user_paths.h"
#include "tools/zkarc/create/volume_names.h"
#include "writer/writer.h"

namespace fs = std::filesystem;

namespace {

int32_t MostVolumes(uint64_t headerSize, uint64_t inputSize, uint64_t volumeSize) {
    if (volumeSize == 0) return 1;
    const uint64_t bound = headerSize + inputSize + inputSize / 8 + 4096;
    if (bound <= volumeSize) return 1;
    const uint64_t later = (bound - volumeSize + (volumeSize - 2) - 1) / (volumeSize - 2);
    return static_cast<int32_t>(std::min<uint64_t>(1 + later, kMaxVolumeNumber));
}

}  // namespace

bool ArchiveFileSink::Open(const std::string& path, uint64_t volumeSize, std::string* error) {
    path_ = path;
    volumeSize_ = volumeSize;
    return volumes_.Open(ToSystemPath(path), volumeSize, error);
}

std::string ArchiveFileSink::ReadBackRefusal() const {
    return ReaderPathRefusal(volumes_.temporaryPath());
}

// The archive and the volumes it replaces, and its temporary file, made by this run a moment
// ago under a name of its own.
std::vector<RunOutput> ArchiveFileSink::Outputs() {
    std::vector<RunOutput> outputs;
    platform::FileIdentity identity;
    auto add = [&](const fs::path& path, const char* what) {
        if (!path.empty() && platform::IdentityOf(path, &identity)) {
            outputs.push_back({identity, what});
        }
    };
    add(fs::path(path_), "the archive being written");
    for (const std::string& volume : LaterVolumesAt(path_)) {
        add(fs::path(DisplayPath(volume)), "a volume of the archive being written");
    }
    add(fs::path(DisplayPath(volumes_.temporaryPath())),
        "the temporary file of the archive being written");
    return outputs;
}

// Before the first byte: the later volumes' names must be free or this set's own. A name with
// several dots shares its volumes' names with its siblings: said, with a better one.
bool ArchiveFileSink::Prepare(uint64_t headSize, uint64_t inputSize, std::string* error) {
    if (!CheckVolumeNames(path_, MostVolumes(headSize, inputSize, volumeSize_), &ownsLaterVolumes_,
                          error)) {
        return false;
    }
    if (volumeSize_ != 0 && HasSeveralDots(path_)) {
        Warn(path_ + " has more than one dot: the " + VolumeNamingRule(path_) +
             "; a name with one dot, such as " + NameWithVolumesOfItsOwn(path_) +
             ", gives them names of their own");
    }
    return true;
}

bool ArchiveFileSink::Write(std::span<const uint8_t> bytes, std::string* error) {
    return volumes_.Write(bytes, error);
}

bool ArchiveFileSink::Finish(std::string* error) {
    return volumes_.Finish(error);
}

std::string ArchiveFileSink::ReadBackPath() const {
    return volumes_.temporaryPath();
}

bool ArchiveFileSink::Keep(std::string* error) {
    return volumes_.Commit(ownsLaterVolumes_, &names_, error);
}

bool StandardOutputSink::Open(std::string* error) {
    if (platform::IsTerminal(stdout)) {
        *error = "will not write an archive to a terminal; redirect standard output";
        return false;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return true;
}

// Standard output redirected into the folder being archived.
std::vector<RunOutput> StandardOutputSink::Outputs() {
    platform::FileIdentity identity;
    if (!platform::IdentityOf(stdout, &identity)) return {};
    return {{identity, "the archive being written (standard output)"}};
}

bool StandardOutputSink::Write(std::span<const uint8_t> bytes, std::string* error) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
    *error = "cannot write to standard output: " + std::generic_category().message(errno);
    return false;
}

bool StandardOutputSink::Finish(std::string* error) {
    if (std::fflush(stdout) == 0) return true;
    *error = "cannot write to standard output: " + std::generic_category().message(errno);
    return false;
}
