// The update program's view of itself on Win32: its file, its resources (the archive, a delta
// update's removal block), and the version information of the product's program file.
#include "frontend/platform/product.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "payload/removal_list.h"

namespace program {

std::string InvokedName(const char* argv0) {
    return argv0 ? argv0 : "";
}

uint32_t ProgramPath(char* buffer, uint32_t capacity) {
    DWORD length = ::GetModuleFileNameA(nullptr, buffer, capacity);
    // A path that fills the whole buffer was cut short (and may lack its terminator).
    if (length == 0 || length >= capacity) {
        if (capacity > 0) buffer[0] = '\0';
        return 0;
    }
    return length;
}

EmbeddedArchive::EmbeddedArchive() {
    HMODULE module = ::GetModuleHandleA(nullptr);
    if (module == nullptr) return;
    HRSRC resource = ::FindResourceA(module, "IDR_QFILE", "PAQFILE");
    if (resource == nullptr) return;
    DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    if (loaded == nullptr || size == 0) return;
    const void* bytes = ::LockResource(loaded);
    if (bytes == nullptr) return;
    bytes_ = bytes;
    size_ = size;
}

// A resource belongs to the loaded program: nothing to release.
EmbeddedArchive::~EmbeddedArchive() = default;

CarriedRemovals ReadCarriedRemovals(std::vector<uint8_t>* block) {
    block->clear();
    HMODULE module = ::GetModuleHandleA(nullptr);
    if (module == nullptr) return CarriedRemovals::kUnreadable;
    HRSRC resource =
        ::FindResourceA(module, payload::kRemovalsResourceName, payload::kRemovalsResourceType);
    if (resource == nullptr) return CarriedRemovals::kNone;
    const DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr && size != 0) return CarriedRemovals::kUnreadable;
    const auto* first = static_cast<const uint8_t*>(bytes);
    if (size != 0) block->assign(first, first + size);
    return CarriedRemovals::kFound;
}

bool VersionInfo::Load(const platform::HeldDirectory& directory, const char* bareName) {
    block_.clear();
    // The full path through the held directory: a bare name would let the system's search
    // path find a file of that name elsewhere. The file stays open meanwhile, so that it
    // cannot be changed or replaced between the look and the reading.
    const std::string path = std::string(directory.path()) + bareName;
    if (std::strchr(bareName, '\\') || std::strchr(bareName, '/') || path.size() >= MAX_PATH) {
        return false;
    }
    const platform::FileHandle held = directory.OpenForReading(bareName);
    if (held == platform::kNoFile) return false;
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    block_.assign(size, 0);
    const bool read =
        size != 0 && ::GetFileVersionInfoA(path.c_str(), handle, size, block_.data()) != 0;
    platform::CloseFile(held);
    if (!read) block_.clear();
    return read;
}

const char* VersionInfo::Query(const char* path) {
    if (block_.empty()) return nullptr;
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueA(block_.data(), path, &value, &length) || value == nullptr) {
        return nullptr;
    }
    return static_cast<const char*>(value);
}

}  // namespace program
