// Making update programs on Win32: a copy of tamupd.exe with its archive resource replaced.
#include <windows.h>

#include "e2e_support.h"

namespace e2e {

bool MakeUpdateProgram(const std::vector<uint8_t>& archive, const std::string& path,
                       bool crashable) {
    const std::string program = crashable ? CrashableProgramFile() : TamupdFile();
    if (!::CopyFileA(program.c_str(), path.c_str(), FALSE)) return false;
    HANDLE update = ::BeginUpdateResourceA(path.c_str(), FALSE);
    if (update == nullptr) return false;
    // The language of the resource in resources/payload.rc: neutral.
    BOOL replaced =
        ::UpdateResourceA(update, "PAQFILE", "IDR_QFILE", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                          const_cast<uint8_t*>(archive.data()), static_cast<DWORD>(archive.size()));
    return ::EndUpdateResourceA(update, !replaced) && replaced;
}

}  // namespace e2e
