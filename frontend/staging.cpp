// The update after the check: the carried archive is written to TEMPPAQ.Q in the temporary
// directory with one write, extracted from there, and the file removed again.
#include <cstring>

#include "frontend/dialogue.h"
#include "frontend/exit_status.h"
#include "frontend/extraction_run.h"
#include "frontend/platform/product.h"
#include "frontend/print.h"
#include "frontend/update.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "resources/message_ids.h"

namespace {

constexpr const char* kTemporaryName = "\\TEMPPAQ.Q";

int StagingFailed() {
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageExtractionFailed));
    return ExitFailed;
}

// Writes the archive to path. false (with MessageExtractionFailed printed) when the file cannot
// be created or the write fails or falls short; a file that was created is removed again.
bool StageArchive(const platform::EmbeddedArchive& archive, const char* path) {
    platform::FileHandle file = platform::CreateStagingFile(path);
    if (file == platform::kNoFile) {
        StagingFailed();
        return false;
    }
    int32_t written = platform::WriteFile(file, archive.bytes(), archive.size());
    if (written < 0 || static_cast<uint32_t>(written) != archive.size()) {
        platform::CloseFile(file);
        platform::RemoveFile(path);
        StagingFailed();
        return false;
    }
    platform::CloseFile(file);
    return true;
}

}  // namespace

void StripTrailingBackslash(char* text) {
    size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\\') text[length - 1] = '\0';
}

int RunUpdate(const char* displayName) {
    if (!ConfirmInstalledProduct(displayName)) return ExitNotConfirmed;

    char path[kTextCapacity];
    {
        platform::EmbeddedArchive archive;
        if (archive.bytes() == nullptr || archive.size() == 0) return StagingFailed();

        uint32_t length = platform::TemporaryDirectory(path, kTextCapacity);
        if (length == 0) return ExitFailed;  // nothing is printed for this one
        // A directory that does not fit, or leaves no room for the name, cannot hold the file.
        if (length >= static_cast<uint32_t>(kTextCapacity)) return StagingFailed();
        StripTrailingBackslash(path);
        if (std::strlen(path) + std::strlen(kTemporaryName) >= static_cast<size_t>(kTextCapacity)) {
            return StagingFailed();
        }
        std::strcat(path, kTemporaryName);
        if (!StageArchive(archive, path)) return ExitFailed;
    }

    // Interrupted while the archive was staged: nothing is extracted.
    int extracted = platform::Interrupted() ? 0 : ExtractAll(path);
    platform::RemoveFile(path);  // attempted whatever the run gave; its result is not needed
    return extracted ? ExitSuccess : ExitFailed;
}
