// The reader object's life: the hooks that lead to the active reader, and the default
// notification operations, which print nothing, decline the volume retry question and never
// cancel.
#include "archive/reader.h"

#include <cstring>

#include "archive/archive_input.h"

ArchiveReader* ActiveReader = nullptr;

InputStream& TheArchiveInput() {
    static InputStream input;
    return input;
}

namespace {

int32_t ForwardStatus(int32_t code, void* data) {
    return ActiveReader ? ActiveReader->OnStatus(code, data) : 0;
}

void ForwardActivity(int32_t code, const char* text) {
    if (ActiveReader) ActiveReader->OnActivity(code, text);
}

int32_t ForwardProgress(int32_t done, int32_t total) {
    return ActiveReader ? ActiveReader->OnProgress(done, total) : 1;
}

}  // namespace

ArchiveReader::ArchiveReader() {
    StatusHook = ForwardStatus;
    ActivityHook = ForwardActivity;
    ProgressHook = ForwardProgress;
}

ArchiveReader::~ArchiveReader() {
    if (ActiveReader == this) ActiveReader = nullptr;
}

int32_t ArchiveReader::OnStatus(int32_t, void*) {
    return 0;
}

void ArchiveReader::OnActivity(int32_t, const char*) {}

int32_t ArchiveReader::OnProgress(int32_t, int32_t) {
    return 1;
}

int32_t ArchiveReader::inputStatus() const {
    return InputStatus(TheArchiveInput());
}

int32_t ArchiveReader::volumeNumber() const {
    return TheArchiveInput().volumeNumber;
}

bool ArchiveReader::RetryVolumeAt(const char* path) {
    InputStream& input = TheArchiveInput();
    const size_t length = std::strlen(path);
    if (length >= sizeof input.volumePath) return false;
    std::memcpy(input.volumePath, path, length + 1);
    return true;
}
