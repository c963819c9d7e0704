#include "archive_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <span>
#include <system_error>

#include "codec/encode/encoder.h"
#include "support/test_support.h"

namespace archive_test {

ArchiveWriterEntry Entry(const std::string& name, const std::vector<uint8_t>& data,
                         const std::string& comment) {
    ArchiveWriterEntry entry;
    entry.name = name;
    entry.comment = comment;
    entry.data = data;
    entry.dosDate = DosDate(2001, 2, 3);
    entry.dosTime = DosTime(4, 5, 6);
    return entry;
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<uint8_t> MakeArchive(const std::vector<ArchiveWriterEntry>& entries,
                                 const ArchiveOptions& options) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(BuildArchive(entries, options, &bytes, &error)) << error;
    return bytes;
}

std::vector<uint8_t> MakeArchiveWithBrokenChecksum(const std::vector<ArchiveWriterEntry>& entries,
                                                   size_t brokenIndex, int32_t tableSize) {
    ArchiveOptions options;
    options.tableSize = tableSize;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(BuildHeaderAndDirectory(entries, options, &bytes, &error)) << error;
    CodedStreamWriter writer(tableSize);
    for (size_t i = 0; i < entries.size(); ++i) {
        for (uint8_t byte : entries[i].data) writer.Literal(byte);
        uint16_t checksum = EntryChecksum(entries[i].data);
        if (i == brokenIndex) checksum = static_cast<uint16_t>(checksum ^ 0x5A5A);
        writer.EndEntry(checksum);
    }
    const std::vector<uint8_t> stream = writer.Finish();
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

std::vector<std::string> ListTree(const std::string& systemDir) {
    return test_support::ListTreeOnDisk(systemDir);
}

std::string ReadText(const std::string& systemPath) {
    std::vector<uint8_t> bytes;
    if (!test_support::ReadBytes(systemPath, bytes)) return "(missing)";
    return std::string(bytes.begin(), bytes.end());
}

bool WriteText(const std::string& systemPath, const std::string& text) {
    return test_support::WriteBytes(systemPath, Bytes(text));
}

std::vector<int> LocalWriteTime(const std::string& systemPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    const auto fileTime = fs::last_write_time(test_support::Native(systemPath), error);
    if (error) return {};
    const auto systemTime = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(fileTime));
    const std::time_t when = std::chrono::system_clock::to_time_t(systemTime);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &when);
#else
    localtime_r(&when, &local);
#endif
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace archive_test
