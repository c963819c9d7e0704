// The update after the check: the carried archive is written to TEMPPAQ.Q, in a private
// directory of its own inside the temporary directory, with one write, extracted from there
// (with a delta update's removals), and the file and its directory removed again.
#include "frontend/update_run.h"

#include <cstring>
#include <string>
#include <vector>

#include "frontend/exit_status.h"
#include "frontend/extraction_run.h"
#include "frontend/platform/product.h"
#include "frontend/print.h"
#include "frontend/target_check.h"
#include "frontend/texts.h"
#include "output/output_tree.h"
#include "payload/removal_list.h"
#include "platform/interrupt.h"
#include "platform/platform.h"
#include "platform/private_temporary_file.h"
#include "resources/message_ids.h"

namespace {

constexpr const char* kTemporaryName = "TEMPPAQ.Q";

int StagingFailed() {
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageExtractionFailed));
    Print(LoadMessage(message, MessageNothingChanged));
    return ExitFailed;
}

// Writes the archive to the staged file with one write. false when the write fails or falls
// short.
bool WriteArchive(const program::EmbeddedArchive& archive, platform::PrivateTemporaryFile& staged) {
    const int32_t written = platform::WriteFile(staged.file(), archive.bytes(), archive.size());
    return written >= 0 && static_cast<uint32_t>(written) == archive.size();
}

}  // namespace

int RunUpdate(const char* displayName) {
    // The files go beside the program, and the product is looked for there alone, through the
    // directory held from the check to the end of the run: the files go where the product
    // was checked, whatever is renamed meanwhile.
    char directory[kTextCapacity];
    const bool located = program::ProgramPath(directory, kTextCapacity) != 0;
    if (located) CutAfterLastBackslash(directory);
    OutputTree destination(located ? directory : nullptr);
    const platform::HeldDirectory* held = located ? destination.Root(false) : nullptr;
    if (!ConfirmInstalledProduct(held, displayName)) return ExitNotConfirmed;

    // A delta update's removals, read whole before anything is done: a damaged list changes
    // nothing.
    std::vector<uint8_t> block;
    payload::RemovalList removals;
    const program::CarriedRemovals carried = program::ReadCarriedRemovals(&block);
    if (carried == program::CarriedRemovals::kUnreadable) return StagingFailed();
    std::string ignored;
    if (carried == program::CarriedRemovals::kFound &&
        !payload::ParseRemovalBlock(block, &removals, &ignored)) {
        return StagingFailed();
    }

    platform::PrivateTemporaryFile staged;
    {
        program::EmbeddedArchive archive;
        if (archive.bytes() == nullptr || archive.size() == 0) return StagingFailed();

        char directory[kTextCapacity];
        uint32_t length = program::TemporaryDirectory(directory, kTextCapacity);
        if (length == 0) return ExitFailed;  // nothing is printed for this one
        // A directory that does not fit, or leaves no room for the private directory and the
        // name, cannot hold the file.
        if (length >= static_cast<uint32_t>(kTextCapacity)) return StagingFailed();
        StripTrailingBackslash(directory);
        if (std::strlen(directory) + platform::kPrivateDirectoryNameLength + 1 +
                std::strlen(kTemporaryName) >=
            static_cast<size_t>(kTextCapacity)) {
            return StagingFailed();
        }
        // A directory of its own, which nobody else can enter, holds the file: no one can swap
        // it, plant a file beside it, read it or block its name.
        if (!staged.Create(directory, kTemporaryName)) return StagingFailed();
        if (!WriteArchive(archive, staged)) {
            staged.Remove();
            return StagingFailed();
        }
        staged.CloseForReading();
    }

    // Interrupted while the archive was staged: nothing is extracted.
    int extracted =
        platform::Interrupted()
            ? 0
            : ExtractAll(staged.ReadingPath(), destination,
                         carried == program::CarriedRemovals::kFound ? &removals : nullptr);
    staged.Remove();  // attempted whatever the run gave; its result is not needed
    return extracted ? ExitSuccess : ExitFailed;
}
