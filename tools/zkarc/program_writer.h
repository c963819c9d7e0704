// The file zkarc sfx writes: an update program put together from the stub and the archive that
// create spooled to a file, with the archive copied piece by piece, never held in memory. The
// program is laid out first (the bytes in front of the archive and those after it), written to
// a temporary file beside its name, read back and compared, and only then renamed over it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "payload/payload_trailer.h"
#include "pe/pe_resources.h"
#include "writer/volume_output.h"

struct ProgramPlan {
    std::vector<uint8_t> head;  // the bytes in front of the archive
    uint64_t archiveSize = 0;
    std::vector<uint8_t> tail;  // the bytes after it
    // Windows: where the header checksum goes in head, to be set over the whole file.
    std::optional<uint64_t> checksumOffset;
    bool executable = false;  // POSIX: the program must run
    bool droppedSignature = false;
};

// The Windows program: the stub with resources (its own, read from it) where the archive is the
// resource PAQFILE/IDR_QFILE and texts (by id, UTF-8) replace the strings of its table.
bool PlanWindowsProgram(std::span<const uint8_t> stub, std::vector<pe::Resource> resources,
                        const std::map<uint32_t, std::string>& texts, uint64_t archiveSize,
                        ProgramPlan* plan, std::string* error);

// The POSIX program: the stub's program (less the payload it may carry) with a payload section
// that holds the archive and the texts carried.
bool PlanPosixProgram(std::span<const uint8_t> stub,
                      const std::vector<payload::CarriedText>& carried, uint64_t archiveSize,
                      ProgramPlan* plan, std::string* error);

class ProgramOutput {
  public:
    // Creates the temporary file beside path (as the user typed it): where an output that
    // cannot be written fails, before any work. false with the system's reason.
    bool Open(const std::string& path, std::string* error);
    // The temporary file, for the inputs' walk to leave out.
    const std::string& temporaryPath() const { return output_.temporaryPath(); }
    // Writes the plan with the archive from archivePath (system form), checks what was written
    // against both, and renames it over path. false with the reason; the temporary file is
    // removed then.
    bool Write(ProgramPlan plan, const std::string& archivePath, std::string* error);

  private:
    VolumeOutput output_;
    std::string path_;
};
