// The resources of a Windows program file (PE image): the resource tree read into a flat list,
// and the file written again with a list of our own as its resource section.
//
// Every offset read from the file is checked against it: any bytes at all may be given, and
// the answer is then false with the reason.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pe/resource.h"

namespace pe {

// The resources of a PE image, in the order of its tree. false with a reason in *error when the
// bytes are no PE image, are damaged or truncated, or carry no resource section.
bool ReadResources(std::span<const uint8_t> file, std::vector<Resource>* resources,
                   std::string* error);

// The first resource of this type and name (any language), or nullptr.
const Resource* FindResource(const std::vector<Resource>& resources, const ResourceKey& type,
                             const ResourceKey& name);

// What WriteResources did besides writing the tree.
struct WriteReport {
    bool droppedSignature = false;  // the image had a certificate table, which is left out
};

// Writes file again into *out with resources as its resource tree: the tree is serialized into
// a section of its own, in place of the old one when that is the image's last section, else as
// a new last section (the old one then keeps its addresses but no bytes in the file). The
// section alignment, SizeOfImage, the resource data directory and the header checksum are set
// anew; a certificate table is dropped. false with a reason in *error when the image cannot be
// read or has no room for another section header.
bool WriteResources(std::span<const uint8_t> file, const std::vector<Resource>& resources,
                    std::vector<uint8_t>* out, WriteReport* report, std::string* error);

// The image that WriteResources writes, in three parts, for a caller that writes the data of
// one large resource itself (its streamedSize set) without holding it in memory: head, then
// that resource's streamedSize bytes, then tail. The header checksum in head is left 0; the
// caller sets it (HeaderChecksum) once it has seen all three parts.
struct ImageLayout {
    std::vector<uint8_t> head;
    uint64_t streamedSize = 0;
    std::vector<uint8_t> tail;
    uint64_t checksumOffset = 0;  // of the CheckSum field, inside head
};
bool LayOutResources(std::span<const uint8_t> file, const std::vector<Resource>& resources,
                     ImageLayout* layout, WriteReport* report, std::string* error);

// The value of the image header's CheckSum field: the file's 16-bit words summed with their
// carries folded in, the field itself left out, plus the file's length. Fed the file's bytes in
// order, in pieces of any size.
class HeaderChecksum {
  public:
    explicit HeaderChecksum(uint64_t checksumOffset) : field_(checksumOffset) {}
    void Add(std::span<const uint8_t> bytes);
    uint32_t Value() const;

  private:
    uint64_t field_;
    uint64_t position_ = 0;
    uint64_t sum_ = 0;
    uint32_t low_ = 0;  // the first byte of a word whose second has not come yet
};

// The checksum of a whole file held in memory.
uint32_t ImageChecksum(std::span<const uint8_t> file, uint64_t checksumOffset);

}  // namespace pe
