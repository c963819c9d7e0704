#include "writer/volume_output.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "platform/system_error.h"
#include "writer/volume_name.h"

namespace {

inline constexpr uint32_t kWritePiece = 1u << 20;
inline constexpr int kNameAttempts = 64;

// The directory part of a system-form path, with its final separator ("" for none).
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\:");
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

}  // namespace

bool WriteAll(platform::FileHandle file, const uint8_t* data, size_t size) {
    while (size > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(size, kWritePiece));
        if (platform::WriteFile(file, data, piece) != static_cast<int32_t>(piece)) return false;
        data += piece;
        size -= piece;
    }
    return true;
}

bool StartsAsVolume(const std::string& path, int32_t number) {
    const platform::FileHandle file = platform::OpenForReading(path.c_str());
    if (file == platform::kNoFile) return false;
    uint8_t start[2] = {};
    const bool read = platform::ReadFile(file, start, 2) == 2;
    platform::CloseFile(file);
    if (!read) return false;
    if (number == 1) return start[0] == 'Z' && start[1] == 'K';
    return start[0] == (number & 0xFF) && start[1] == (number >> 8);
}

VolumeOutput::~VolumeOutput() {
    if (file_ != platform::kNoFile) platform::CloseFile(file_);
    if (!committed_) {
        for (const std::string& name : temporary_) platform::RemoveFile(name.c_str());
    }
}

bool VolumeOutput::Open(const std::string& path, uint64_t volumeSize, std::string* error) {
    if (volumeSize != 0 && volumeSize < kMinVolumeSize) {
        *error = "volume size too small: " + std::to_string(volumeSize) + " (at least 3)";
        return false;
    }
    path_ = path;
    volumeSize_ = volumeSize;
    // A name of its own in the archive's directory, so that the rename stays on one file
    // system. It has one dot, so the later volumes' names come from it as from the archive's.
    std::random_device random;
    const std::string directory = DirectoryOf(path);
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "zkarc-%08x.tmp", static_cast<unsigned>(random()));
        const std::string candidate = directory + name;
        file_ = platform::CreateNewFile(candidate.c_str());
        if (file_ != platform::kNoFile) {
            temporary_.push_back(candidate);
            return true;
        }
        if (platform::Inspect(candidate.c_str()) == platform::PathKind::Missing) break;
    }
    *error = platform::LastSystemErrorText();
    return false;
}

bool VolumeOutput::StartVolume(std::string* error) {
    const int32_t number = static_cast<int32_t>(temporary_.size()) + 1;
    if (number > kMaxVolumeNumber) {
        *error = "more than 65535 volumes needed";
        return false;
    }
    if (!CloseVolume(error)) return false;
    const std::string name = NextVolumeName(temporary_.back(), number);
    file_ = platform::CreateNewFile(name.c_str());
    if (file_ == platform::kNoFile) {
        *error = "cannot create " + name + ": " + platform::LastSystemErrorText();
        return false;
    }
    temporary_.push_back(name);
    const uint8_t prefix[2] = {static_cast<uint8_t>(number & 0xFF),
                               static_cast<uint8_t>(number >> 8)};
    inVolume_ = 0;
    if (!WriteAll(file_, prefix, sizeof prefix)) {
        *error = "cannot write " + name + ": " + platform::LastSystemErrorText();
        return false;
    }
    inVolume_ = sizeof prefix;
    return true;
}

bool VolumeOutput::Write(std::span<const uint8_t> bytes, std::string* error) {
    while (!bytes.empty()) {
        if (volumeSize_ != 0 && inVolume_ == volumeSize_ && !StartVolume(error)) return false;
        const size_t count =
            volumeSize_ == 0
                ? bytes.size()
                : static_cast<size_t>(std::min<uint64_t>(bytes.size(), volumeSize_ - inVolume_));
        if (file_ == platform::kNoFile || !WriteAll(file_, bytes.data(), count)) {
            *error = "cannot write " + temporary_.back() + ": " + platform::LastSystemErrorText();
            return false;
        }
        inVolume_ += count;
        total_ += count;
        bytes = bytes.subspan(count);
    }
    return true;
}

bool VolumeOutput::CloseVolume(std::string* error) {
    if (file_ == platform::kNoFile) return true;
    const bool synced = platform::SyncFile(file_);
    platform::CloseFile(file_);
    file_ = platform::kNoFile;
    if (!synced) {
        *error = "cannot write " + temporary_.back() + ": " + platform::LastSystemErrorText();
        return false;
    }
    return true;
}

bool VolumeOutput::Finish(std::string* error) {
    return CloseVolume(error);
}

bool VolumeOutput::Commit(bool removeStale, std::vector<std::string>* names, std::string* error) {
    std::string name = path_;
    for (size_t k = 0; k < temporary_.size(); ++k) {
        if (k > 0) name = NextVolumeName(name, static_cast<int32_t>(k + 1));
        if (!platform::ReplaceFile(temporary_[k].c_str(), name.c_str())) {
            *error = "cannot rename " + temporary_[k] + " to " + name + ": " +
                     platform::LastSystemErrorText();
            return false;
        }
        // Renamed volumes are no longer ours to remove.
        temporary_[k].clear();
        names->push_back(name);
    }
    committed_ = true;
    if (!removeStale) return true;
    for (int32_t number = static_cast<int32_t>(temporary_.size()) + 1; number <= kMaxVolumeNumber;
         ++number) {
        name = NextVolumeName(name, number);
        if (platform::Inspect(name.c_str()) != platform::PathKind::File ||
            !StartsAsVolume(name, number)) {
            break;
        }
        platform::RemoveFile(name.c_str());
    }
    return true;
}
