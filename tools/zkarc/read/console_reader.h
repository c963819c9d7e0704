// The reader zkarc drives: the archive library's own reader with notification operations for
// a console. It feeds the decoded bytes to a progress line, asks the user for a missing volume
// when standard input is a terminal, cancels the entry being decoded on Ctrl-C, and keeps the
// system's reason for the failures it hears of.
#pragma once

#include <cstdint>
#include <string>

#include "archive/reader.h"
#include "tools/zkarc/create/progress.h"

class ConsoleReader : public ArchiveReader {
  public:
    // askForVolumes: put the volume retry question to the user (otherwise it is declined, as
    // by the default reader).
    explicit ConsoleReader(bool askForVolumes);

    int32_t OnStatus(int32_t code, void* data) override;
    int32_t OnProgress(int32_t done, int32_t total) override;

    // The job's progress line from now on, or nullptr for none.
    void SetProgress(Progress* progress) { progress_ = progress; }
    // The next entry decoded starts after bytesBefore bytes of the job; forgets the system's
    // reason of anything before.
    void BeginEntry(uint64_t bytesBefore);

    // The volume path told with the last StatusCannotOpenVolume, or empty, and that volume's
    // number (1 for the archive file itself).
    const std::string& missingVolume() const { return missingVolume_; }
    int32_t missingVolumeNumber() const { return missingVolumeNumber_; }
    // The system's reason (platform/system_error.h) of the first failure told since the last
    // BeginEntry, or 0.
    int systemError() const { return systemError_; }

  private:
    int32_t AskForVolume(const char* path);

    Progress* progress_ = nullptr;
    bool askForVolumes_;
    uint64_t bytesBefore_ = 0;
    std::string missingVolume_;
    int32_t missingVolumeNumber_ = 0;
    int systemError_ = 0;
};
