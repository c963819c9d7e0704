// What both builds share of the staged archive.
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
