// What both builds share of the staged archive.
#include "platform/staging.h"

namespace platform {

StagedArchive::~StagedArchive() {
    Remove();
}

void StagedArchive::CloseForReading() {
    CloseFile(file_);
    file_ = kNoFile;
}

}  // namespace platform
