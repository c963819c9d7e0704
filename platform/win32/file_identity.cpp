#include "platform/file_identity.h"

#include <io.h>
#include <windows.h>

#include "platform/win32/extended_path.h"

namespace platform {
namespace {

bool IdentityOfHandle(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!::GetFileInformationByHandle(handle, &information)) return false;
    identity->device = information.dwVolumeSerialNumber;
    identity->file =
        (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

}  // namespace

bool IdentityOf(std::FILE* stream, FileIdentity* identity) {
    const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
           IdentityOfHandle(handle, identity);
}

bool IdentityOf(const std::filesystem::path& path, FileIdentity* identity) {
    // No access to the data, only to the attributes: this open never conflicts with the
    // sharing of another handle, not even of one that shares nothing (zkarc's own output).
    // FILE_FLAG_BACKUP_SEMANTICS opens directories too.
    // In the extended-length form, so that a path longer than MAX_PATH is reached too.
    const std::wstring extended = platform::win32::ExtendedPath(std::wstring_view(path.native()));
    if (extended.empty()) return false;
    const HANDLE handle =
        ::CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool known = IdentityOfHandle(handle, identity);
    ::CloseHandle(handle);
    return known;
}

}  // namespace platform
