// The payload trailer: locating an appended archive and the texts behind it, and making them.
#include "payload/payload_trailer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "payload/payload_section.h"
#include "payload/removal_list.h"

namespace payload {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes, std::string* error) {
    File file(std::fopen(path, "rb"));
    if (!file) {
        *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    bytes->clear();
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        bytes->insert(bytes->end(), chunk, chunk + got);
    }
    if (std::ferror(file.get())) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    return true;
}

bool LocatePayload(uint64_t fileSize, std::span<const uint8_t, kPayloadTrailerSize> trailer,
                   PayloadLocation* where) {
    if (fileSize < kPayloadTrailerSize) return false;
    if (!std::equal(kPayloadMagic.begin(), kPayloadMagic.end(), trailer.begin() + 8)) {
        return false;
    }
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | trailer[i];
    uint64_t room = fileSize - kPayloadTrailerSize;
    if (size > room) return false;
    where->offset = room - size;
    where->size = size;
    return true;
}

bool LocatePayload(std::span<const uint8_t> file, PayloadLocation* where) {
    if (file.size() < kPayloadTrailerSize) return false;
    return LocatePayload(file.size(), file.last<kPayloadTrailerSize>(), where);
}

std::array<uint8_t, kPayloadTrailerSize> MakePayloadTrailer(uint64_t size) {
    std::array<uint8_t, kPayloadTrailerSize> trailer{};
    for (int i = 0; i < 8; ++i) trailer[i] = static_cast<uint8_t>(size >> (8 * i));
    std::copy(kPayloadMagic.begin(), kPayloadMagic.end(), trailer.begin() + 8);
    return trailer;
}

namespace {

uint64_t ReadLittleEndian(std::span<const uint8_t> bytes, size_t count) {
    uint64_t value = 0;
    for (size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
    return value;
}

void AppendLittleEndian(std::vector<uint8_t>* out, uint64_t value, size_t count) {
    for (size_t i = 0; i < count; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A version 3 trailer at the end of tail. false when there is none or its parts do not fit.
bool LocateDeltaPayload(uint64_t fileSize, std::span<const uint8_t> tail, CarriedPayload* where) {
    if (fileSize < kDeltaTrailerSize || tail.size() < kDeltaTrailerSize) return false;
    std::span<const uint8_t> trailer = tail.last(kDeltaTrailerSize);
    if (!std::equal(kDeltaMagic.begin(), kDeltaMagic.end(), trailer.begin() + 24)) return false;
    const uint64_t archiveSize = ReadLittleEndian(trailer, 8);
    const uint64_t textsSize = ReadLittleEndian(trailer.subspan(8), 8);
    const uint64_t removalsSize = ReadLittleEndian(trailer.subspan(16), 8);
    const uint64_t room = fileSize - kDeltaTrailerSize;
    if (textsSize > kMaxCarriedTexts || removalsSize > kMaxRemovalBlock ||
        textsSize + removalsSize > room || archiveSize > room - textsSize - removalsSize) {
        return false;
    }
    where->removals = {room - removalsSize, removalsSize};
    where->texts = {where->removals.offset - textsSize, textsSize};
    where->archive = {where->texts.offset - archiveSize, archiveSize};
    where->programSize = where->archive.offset;
    where->inSection = false;
    return true;
}

}  // namespace

bool LocateCarriedPayload(uint64_t fileSize, std::span<const uint8_t> tail, CarriedPayload* where) {
    if (LocateDeltaPayload(fileSize, tail, where)) return true;
    if (tail.size() >= kPayloadTrailerSize) {
        PayloadLocation archive;
        if (LocatePayload(fileSize, tail.last<kPayloadTrailerSize>(), &archive)) {
            const uint64_t end = archive.offset + archive.size;
            *where = CarriedPayload{archive.offset, archive, {end, 0}, {end, 0}};
            return true;
        }
    }
    if (fileSize < kCarriedTrailerSize || tail.size() < kCarriedTrailerSize) return false;
    std::span<const uint8_t> trailer = tail.last(kCarriedTrailerSize);
    if (!std::equal(kCarriedMagic.begin(), kCarriedMagic.end(), trailer.begin() + 16)) {
        return false;
    }
    const uint64_t archiveSize = ReadLittleEndian(trailer, 8);
    const uint64_t textsSize = ReadLittleEndian(trailer.subspan(8), 8);
    const uint64_t room = fileSize - kCarriedTrailerSize;
    if (textsSize > kMaxCarriedTexts || textsSize > room || archiveSize > room - textsSize) {
        return false;
    }
    *where = CarriedPayload{};
    where->texts = {room - textsSize, textsSize};
    where->archive = {where->texts.offset - archiveSize, archiveSize};
    where->programSize = where->archive.offset;
    where->removals = {room, 0};
    return true;
}

bool LocateCarriedPayload(uint64_t fileSize, const ReadAt& read, CarriedPayload* where) {
    std::array<uint8_t, kDeltaTrailerSize> tail;
    size_t count = static_cast<size_t>(std::min<uint64_t>(fileSize, tail.size()));
    if (read(fileSize - count, tail.data(), count) &&
        LocateCarriedPayload(fileSize, std::span<const uint8_t>(tail.data(), count), where)) {
        return true;
    }
    uint64_t offset = 0;
    uint64_t size = 0;
    CarriedPayload inner;
    if (!FindPayloadSection(fileSize, read, &offset, &size)) return false;
    count = static_cast<size_t>(std::min<uint64_t>(size, tail.size()));
    if (!read(offset + size - count, tail.data(), count) ||
        !LocateCarriedPayload(size, std::span<const uint8_t>(tail.data(), count), &inner) ||
        inner.programSize != 0) {
        return false;
    }
    where->programSize = fileSize;
    where->archive = {offset + inner.archive.offset, inner.archive.size};
    where->texts = {offset + inner.texts.offset, inner.texts.size};
    where->removals = {offset + inner.removals.offset, inner.removals.size};
    where->inSection = true;
    return true;
}

bool LocateCarriedPayload(std::span<const uint8_t> file, CarriedPayload* where) {
    return LocateCarriedPayload(file.size(), ReadFromMemory(file), where);
}

bool ParseCarriedTexts(std::span<const uint8_t> block, std::vector<CarriedText>* texts) {
    texts->clear();
    size_t at = 0;
    while (at < block.size()) {
        if (block.size() - at < 8) return false;
        CarriedText text;
        text.id = static_cast<uint32_t>(ReadLittleEndian(block.subspan(at), 4));
        const uint64_t length = ReadLittleEndian(block.subspan(at + 4), 4);
        at += 8;
        if (length > block.size() - at) return false;
        text.text.assign(block.begin() + static_cast<ptrdiff_t>(at),
                         block.begin() + static_cast<ptrdiff_t>(at + length));
        at += static_cast<size_t>(length);
        texts->push_back(std::move(text));
    }
    return true;
}

std::vector<uint8_t> MakeCarriedTexts(uint64_t archiveSize, const std::vector<CarriedText>& texts,
                                      std::span<const uint8_t> removals) {
    std::vector<uint8_t> out;
    for (const CarriedText& text : texts) {
        AppendLittleEndian(&out, text.id, 4);
        AppendLittleEndian(&out, text.text.size(), 4);
        out.insert(out.end(), text.text.begin(), text.text.end());
    }
    const uint64_t textsSize = out.size();
    out.insert(out.end(), removals.begin(), removals.end());
    AppendLittleEndian(&out, archiveSize, 8);
    AppendLittleEndian(&out, textsSize, 8);
    if (removals.empty()) {
        out.insert(out.end(), kCarriedMagic.begin(), kCarriedMagic.end());
    } else {
        AppendLittleEndian(&out, removals.size(), 8);
        out.insert(out.end(), kDeltaMagic.begin(), kDeltaMagic.end());
    }
    return out;
}

std::vector<uint8_t> MakeCarriedPayload(std::span<const uint8_t> archive,
                                        const std::vector<CarriedText>& texts,
                                        std::span<const uint8_t> removals) {
    std::vector<uint8_t> out(archive.begin(), archive.end());
    const std::vector<uint8_t> rest = MakeCarriedTexts(archive.size(), texts, removals);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

}  // namespace payload
