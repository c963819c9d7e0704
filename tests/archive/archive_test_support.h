// Helpers for reader tests: a reader that records every notification, and archives made by
// our writer (or, with a wrong checksum, by the coded stream writer directly).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/reader.h"
#include "support/event_recorder.h"
#include "writer/writer.h"

namespace archive_test {

using test_support::Event;

class RecordingReader : public ArchiveReader, public test_support::EventRecorder {
  public:
    int32_t OnStatus(int32_t code, void* data) override { return RecordStatus(code, data); }
    void OnActivity(int32_t code, const char* text) override { RecordActivity(code, text); }
    int32_t OnProgress(int32_t done, int32_t total) override { return RecordProgress(done, total); }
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
