// Helpers for reader tests: a reader that records every notification, and archives made by
// our writer (or, with a wrong checksum, by the coded stream writer directly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "archive/writer.h"

namespace archive_test {

struct Event {
    char kind;          // 'S' status, 'A' activity, 'P' progress
    int32_t code;       // status or activity code; for progress: done
    std::string text;   // activity text, or the text a status refers to (3, 13, 21)
    int32_t total = 0;  // progress only
    bool operator==(const Event&) const = default;
};

class RecordingReader : public ArchiveReader {
  public:
    int32_t OnStatus(int32_t code, void* data) override;
    void OnActivity(int32_t code, const char* text) override;
    int32_t OnProgress(int32_t done, int32_t total) override;

    // The status codes heard, in order.
    std::vector<int32_t> Statuses() const;
    // The activities with this code, as their texts.
    std::vector<std::string> Activities(int32_t code) const;
    // Every activity as "code:text".
    std::vector<std::string> AllActivities() const;
    size_t ProgressCount() const;

    std::vector<Event> events;
    int32_t retryAnswers = 0;       // answers 1 to this many retry questions
    int32_t cancelAtProgress = -1;  // answers 0 to the progress call with this number (from 0)
    int32_t progressCalls = 0;
};

ArchiveWriterEntry Entry(const std::string& name, const std::vector<uint8_t>& data,
                         const std::string& comment = "");
std::vector<uint8_t> Bytes(const std::string& text);

// The whole archive from our writer; a test failure when it cannot be built.
std::vector<uint8_t> MakeArchive(const std::vector<ArchiveWriterEntry>& entries,
                                 const ArchiveOptions& options = {});
// An archive of literals only whose entry brokenIndex carries a wrong checksum.
std::vector<uint8_t> MakeArchiveWithBrokenChecksum(const std::vector<ArchiveWriterEntry>& entries,
                                                   size_t brokenIndex, int32_t tableSize = 12);

// Every file and directory below dir, relative, with backslashes, sorted.
std::vector<std::string> ListTree(const std::string& systemDir);
std::string ReadText(const std::string& systemPath);
bool WriteText(const std::string& systemPath, const std::string& text);

// The last-write time of a file as local time: {year, month, day, hour, minute, second}.
std::vector<int> LocalWriteTime(const std::string& systemPath);

}  // namespace archive_test
