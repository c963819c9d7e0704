// Making update programs on POSIX: the stub with an archive appended.
#include <unistd.h>

#include "e2e_support.h"
#include "payload/payload_test_support.h"
#include "support/test_support.h"

namespace e2e {

// Writes the archive to a temporary file beside path and has BuildUpdateProgram join it to the
// stub, or to the crashable program when crashable is set. It then deletes that temporary file
// whether or not the build succeeded.
bool MakeUpdateProgram(const std::vector<uint8_t>& archive, const std::string& path,
                       bool crashable) {
    const std::string archivePath = path + ".q";
    if (!test_support::WriteBytes(archivePath, archive)) return false;
    std::string error;
    bool made = test_support::BuildUpdateProgram(
        test_support::Native(crashable ? CrashableProgramFile() : StubFile()).c_str(),
        test_support::Native(archivePath).c_str(), test_support::Native(path).c_str(), &error);
    ::unlink(test_support::Native(archivePath).c_str());
    // Only the build's outcome is returned; a failed unlink of the temporary archive is not
    // reported.
    return made;
}

}  // namespace e2e
