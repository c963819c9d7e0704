// The file zkarc sfx writes: an update program put together from the stub and the archive that
// was packed into a file, with the archive copied piece by piece, never held in memory. The
// program is laid out first (payload/program_layout.h: the bytes in front of the archive and
// those after it), written to a temporary file beside its name, read back and compared, and
// only then renamed over it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "payload/program_layout.h"
#include "writer/volume_output.h"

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
    bool Write(payload::ProgramPlan plan, const std::string& archivePath, std::string* error);

  private:
    VolumeOutput output_;
    std::string path_;
};
