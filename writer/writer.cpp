#include "writer/writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/common/model.h"
#include "codec/encode/encoder.h"
#include "platform/platform.h"
#include "writer/volume_output.h"

namespace {

inline constexpr uint8_t kLongLengthFlag = 0x80;
inline constexpr size_t kShortLengthLimit = 128;

void PutLittleEndian(std::vector<uint8_t>* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutTextField(std::vector<uint8_t>* out, const std::string& text, bool longForm) {
    if (text.size() < kShortLengthLimit && !longForm) {
        out->push_back(static_cast<uint8_t>(text.size()));
    } else {
        // High part first, with the top bit of the first byte set.
        out->push_back(static_cast<uint8_t>(kLongLengthFlag | (text.size() >> 8)));
        out->push_back(static_cast<uint8_t>(text.size() & 0xFF));
    }
    out->insert(out->end(), text.begin(), text.end());
}

// Writes one volume file, replacing a plain file of that name.
bool WriteVolume(const std::string& path, const uint8_t* prefix, size_t prefixSize,
                 const uint8_t* data, size_t size) {
    if (platform::Inspect(path.c_str()) == platform::PathKind::File) {
        platform::RemoveFile(path.c_str());
    }
    const platform::FileHandle file = platform::CreateNewFile(path.c_str());
    if (file == platform::kNoFile) return false;
    const bool ok = WriteAll(file, prefix, prefixSize) && WriteAll(file, data, size);
    platform::CloseFile(file);
    if (!ok) platform::RemoveFile(path.c_str());
    return ok;
}

}  // namespace

bool BuildHeaderAndDirectory(const std::vector<ArchiveWriterEntry>& entries,
                             const ArchiveOptions& options, std::vector<uint8_t>* out,
                             std::string* error) {
    std::vector<ArchiveRecord> records;
    records.reserve(entries.size());
    for (const ArchiveWriterEntry& entry : entries) {
        records.push_back({entry.name, entry.comment, entry.data.size(), entry.dosDate,
                           entry.dosTime, entry.longLengthForm});
    }
    return BuildHeaderAndDirectory(records, options, out, error);
}

bool BuildHeaderAndDirectory(const std::vector<ArchiveRecord>& records,
                             const ArchiveOptions& options, std::vector<uint8_t>* out,
                             std::string* error) {
    if (records.size() > kMaxEntries) {
        *error = "too many entries: " + std::to_string(records.size()) + " (at most 65535)";
        return false;
    }
    if (options.tableSize < 0 || options.tableSize > 255) {
        *error = "table size out of range: " + std::to_string(options.tableSize);
        return false;
    }
    out->clear();
    out->push_back('Z');
    out->push_back('K');
    out->push_back(options.majorVersion);
    out->push_back(options.minorVersion);
    PutLittleEndian(out, static_cast<uint32_t>(records.size()), 2);
    out->push_back(static_cast<uint8_t>(options.tableSize));
    out->push_back(options.flags);
    for (const ArchiveRecord& record : records) {
        if (record.name.size() > kMaxTextLength || record.comment.size() > kMaxTextLength) {
            *error = "name or comment longer than 32767 bytes: " + record.name.substr(0, 64);
            return false;
        }
        if (record.size > kMaxEntrySize) {
            *error = "entry larger than 2 GiB - 1 byte: " + record.name;
            return false;
        }
        PutTextField(out, record.name, record.longLengthForm);
        PutTextField(out, record.comment, record.longLengthForm);
        PutLittleEndian(out, static_cast<uint32_t>(record.size), 4);
        PutLittleEndian(out, record.dosTime, 2);
        PutLittleEndian(out, record.dosDate, 2);
    }
    return true;
}

bool BuildArchive(const std::vector<ArchiveWriterEntry>& entries, const ArchiveOptions& options,
                  std::vector<uint8_t>* out, std::string* error) {
    if (options.tableSize > kMaxTableSize) {
        *error = "table size out of range (0 to 30): " + std::to_string(options.tableSize);
        return false;
    }
    std::vector<std::span<const uint8_t>> data;
    data.reserve(entries.size());
    for (const ArchiveWriterEntry& entry : entries) data.emplace_back(entry.data);
    EncoderOptions encoder;
    encoder.tableSize = options.tableSize;
    encoder.level = std::clamp(options.level, kFastestLevel, kBestLevel);
    encoder.tableSize = TableSizeFor(data, encoder);  // a negative size chooses one
    ArchiveOptions header = options;
    header.tableSize = encoder.tableSize;
    if (!BuildHeaderAndDirectory(entries, header, out, error)) return false;
    const std::vector<uint8_t> stream = EncodeStream(data, encoder);
    out->insert(out->end(), stream.begin(), stream.end());
    return true;
}

bool WriteArchiveVolumes(const std::string& path, std::span<const uint8_t> bytes,
                         uint64_t volumeSize, std::string* error,
                         std::vector<std::string>* written) {
    std::vector<std::string> made;
    auto fail = [&](const std::string& reason) {
        for (const std::string& name : made) platform::RemoveFile(name.c_str());
        *error = reason;
        return false;
    };
    if (volumeSize == 0) volumeSize = bytes.size();
    if (volumeSize < kMinVolumeSize) {
        return fail("volume size too small: " + std::to_string(volumeSize) + " (at least 3)");
    }
    std::string name = path;
    size_t at = static_cast<size_t>(std::min<uint64_t>(volumeSize, bytes.size()));
    if (!WriteVolume(name, nullptr, 0, bytes.data(), at)) return fail("cannot write " + name);
    made.push_back(name);
    for (int32_t number = 2; at < bytes.size(); ++number) {
        if (number > kMaxVolumeNumber) return fail("more than 65535 volumes needed");
        name = NextVolumeName(name, number);
        const uint8_t prefix[2] = {static_cast<uint8_t>(number & 0xFF),
                                   static_cast<uint8_t>(number >> 8)};
        const size_t count =
            static_cast<size_t>(std::min<uint64_t>(volumeSize - 2, bytes.size() - at));
        if (!WriteVolume(name, prefix, sizeof prefix, bytes.data() + at, count)) {
            return fail("cannot write " + name);
        }
        made.push_back(name);
        at += count;
    }
    if (written) written->insert(written->end(), made.begin(), made.end());
    return true;
}

uint16_t DosDate(int year, int month, int day) {
    year = std::clamp(year, 1980, 2107);
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

uint16_t DosTime(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}
