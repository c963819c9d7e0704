// The extraction run over one reader with the default notifications (which print nothing),
// except that an interrupt cancels the entry being decoded.
#include "frontend/extraction_run.h"

#include <cstring>
#include <vector>

#include "archive/printable_name.h"
#include "archive/reader.h"
#include "codec/engine.h"
#include "frontend/dialogue.h"
#include "frontend/platform/console.h"
#include "frontend/platform/product.h"
#include "frontend/print.h"
#include "platform/interrupt.h"
#include "resources/message_ids.h"

namespace {

// The default notifications, but an interrupt noted by the update's guard (platform/interrupt.h)
// answers 0 at the next progress report: the entry then ends with StatusCancelled, and its
// temporary file is removed while the file it was to replace stays as it was.
class RunReader : public ArchiveReader {
  public:
    int32_t OnProgress(int32_t, int32_t) override { return platform::Interrupted() ? 0 : 1; }
};

// Prints a stored name through format, in the console's encoding (the stored bytes are code
// page 437; as stored when they cannot be converted), its control characters escaped.
void PrintStoredName(const char* format, const char* name) {
    std::vector<char> text(std::strlen(name) * 3 + 1);
    const char* shown = platform::OemToConsole(name, text.data(), text.size()) ? text.data() : name;
    Print(format, EscapeControlCharacters(shown).c_str());
}

// A staged archive that ended before its data did (the input's read error) failed as staged:
// message 8 says so.
void ReportArchiveCutShort() {
    if (InputStatus(TheEngine().input) != StatusReadError) return;
    char message[kTextCapacity];
    Print(LoadMessage(message, MessageExtractionFailed));
}

}  // namespace

void CutAfterLastBackslash(char* text) {
    const char* after = NameAfterLastBackslash(text);
    if (after != text) text[after - text] = '\0';
}

int ExtractAll(const char* archivePath) {
    RunReader reader;
    // The staged archive is one file: its end never leads to a further volume, which anyone
    // could have planted beside it.
    reader.singleVolume = true;
    reader.Open(archivePath);
    if (reader.status != 0) {
        // Close releases whatever the failed opening acquired, the open archive file included,
        // so that the caller can remove the temporary archive.
        reader.Close();
        ReportArchiveCutShort();
        return 0;
    }
    char directory[kTextCapacity];
    if (platform::ProgramPath(directory, kTextCapacity) == 0) {
        reader.Close();
        return 0;
    }
    CutAfterLastBackslash(directory);

    char message[kTextCapacity];
    int32_t count = reader.entryCount;
    for (int32_t index = 0; index < count; ++index) {
        ArchiveEntry entry;
        reader.GetEntry(index, &entry);
        if (reader.Extract(index, directory, 1) != 0) {
            // Printed before Close, which releases the name.
            PrintStoredName(LoadMessage(message, MessageEntryFailed), entry.name);
            reader.Close();
            ReportArchiveCutShort();
            return 0;
        }
        PrintStoredName("%s\n", entry.name);
    }
    reader.Close();
    Print(LoadMessage(message, MessageExtractionSuccessful));
    return 1;
}
