// The reader zkarc drives: the archive library's own reader with notification operations for
// a console. It draws a progress bar when standard output is a terminal, asks the user for a
// missing volume when standard input is one, and cancels the entry being decoded on Ctrl-C.
#pragma once

#include <cstdint>
#include <string>

#include "archive/reader.h"

class ConsoleReader : public ArchiveReader {
  public:
    // showProgress: draw the progress bar; askForVolumes: put the volume retry question to the
    // user (otherwise it is declined, as by the default reader).
    ConsoleReader(bool showProgress, bool askForVolumes);

    int32_t OnStatus(int32_t code, void* data) override;
    int32_t OnProgress(int32_t done, int32_t total) override;

    // The entry whose progress is shown from now on (UTF-8).
    void BeginEntry(const std::string& name);
    // Clears the progress bar, so that the caller can print the entry's line.
    void EndEntry();

    // The volume path told with the last StatusCannotOpenVolume, or empty.
    const std::string& missingVolume() const { return missingVolume_; }

  private:
    int32_t AskForVolume(const char* path);

    bool showProgress_;
    bool askForVolumes_;
    std::string entryName_;
    int lastPercent_ = -1;
    bool barShown_ = false;
    std::string missingVolume_;
};
