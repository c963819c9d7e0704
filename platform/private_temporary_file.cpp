// What both builds share of the private temporary file.
#include "platform/private_temporary_file.h"

namespace platform {

PrivateTemporaryFile::~PrivateTemporaryFile() {
    Remove();
}

void PrivateTemporaryFile::CloseForReading() {
    CloseFile(file_);
    file_ = kNoFile;
}

}  // namespace platform
