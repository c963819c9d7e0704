// The sinks that create packs into: an archive file or volume set, written to a temporary file
// beside its name and renamed over it once read back; and standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/zkarc/create/pack.h"
#include "writer/volume_output.h"

class ArchiveFileSink : public PackSink {
  public:
    // Creates the temporary first volume beside path (user form): where an archive that
    // cannot be written fails, before any work. volumeSize 0: one file. false with the reason.
    bool Open(const std::string& path, uint64_t volumeSize, std::string* error);
    // Why the temporary file could not be read back by the archive reader, or empty.
    std::string ReadBackRefusal() const;
    // The names of the volumes written, once kept.
    const std::vector<std::string>& names() const { return names_; }
    const std::string& temporaryPath() const { return volumes_.temporaryPath(); }

    std::vector<RunOutput> Outputs() override;
    bool Prepare(uint64_t headSize, uint64_t inputSize, std::string* error) override;
    bool Write(std::span<const uint8_t> bytes, std::string* error) override;
    bool Finish(std::string* error) override;
    std::string ReadBackPath() const override;
    bool Keep(std::string* error) override;

  private:
    std::string path_;
    uint64_t volumeSize_ = 0;
    VolumeOutput volumes_;
    bool ownsLaterVolumes_ = false;
    std::vector<std::string> names_;
};

// The archive on standard output: one volume, not read back, and the lines about the work on
// standard error.
class StandardOutputSink : public PackSink {
  public:
    // false with the reason when standard output is a terminal.
    bool Open(std::string* error);

    std::vector<RunOutput> Outputs() override;
    bool Prepare(uint64_t, uint64_t, std::string*) override { return true; }
    bool Write(std::span<const uint8_t> bytes, std::string* error) override;
    bool Finish(std::string* error) override;
    std::string ReadBackPath() const override { return ""; }
    bool Keep(std::string*) override { return true; }
    std::FILE* Info() const override { return stderr; }
};
