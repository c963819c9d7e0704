// What both builds share of held directories: the handles are closed as files are.
#include "platform/directory.h"

namespace platform {

HeldDirectory::~HeldDirectory() {
    Release();
}

bool NoteChange(bool changed) {
    if (changed && seams::afterChange) seams::afterChange();
    return changed;
}

void HeldDirectory::Release() {
    for (intptr_t handle : held_) CloseFile(handle);
    held_.clear();
    path_[0] = '\0';
    firstIsRoot_ = false;
    extended_.clear();
}

}  // namespace platform
