// Reading the resources of a PE image and writing the image again with a new resource section.
#include "pe/pe_resources.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pe/pe_image.h"
#include "pe/resource_tree.h"

namespace pe {
namespace {

constexpr uint32_t kInitializedData = 0x00000040;    // IMAGE_SCN_CNT_INITIALIZED_DATA
constexpr uint32_t kUninitializedData = 0x00000080;  // IMAGE_SCN_CNT_UNINITIALIZED_DATA
constexpr char kSectionName[] = ".rsrc";
// The name of a resource section whose tree moved to a new last section: it keeps its
// addresses (as zeros in memory) but no bytes in the file.
constexpr char kRetiredSectionName[] = ".rsrcold";

bool FindResourceSection(const Image& image, uint32_t* rootRva, int* index, std::string* error) {
    uint32_t size;
    image.Directory(kResourceDirectory, rootRva, &size);
    if (*rootRva == 0 || size == 0) {
        *error = "the program has no resources";
        return false;
    }
    *index = image.SectionAt(*rootRva);
    if (*index < 0) {
        *error = "damaged resource directory (outside every section)";
        return false;
    }
    return true;
}

std::array<uint8_t, 8> SectionName(const char* name) {
    std::array<uint8_t, 8> bytes{};
    std::memcpy(bytes.data(), name, std::min<size_t>(std::strlen(name), bytes.size()));
    return bytes;
}

void WriteSectionHeader(std::vector<uint8_t>* out, uint64_t at, const Section& section) {
    std::fill(out->begin() + static_cast<ptrdiff_t>(at),
              out->begin() + static_cast<ptrdiff_t>(at + kSectionHeaderSize), 0);
    std::copy(section.name.begin(), section.name.end(), out->begin() + static_cast<ptrdiff_t>(at));
    WriteU32(out, at + 8, section.virtualSize);
    WriteU32(out, at + 12, section.virtualAddress);
    WriteU32(out, at + 16, section.rawSize);
    WriteU32(out, at + 20, section.rawPointer);
    WriteU32(out, at + 36, section.characteristics);
}

}  // namespace

bool ReadResources(std::span<const uint8_t> file, std::vector<Resource>* resources,
                   std::string* error) {
    Image image;
    uint32_t rootRva;
    int index;
    return ParseImage(file, &image, error) && FindResourceSection(image, &rootRva, &index, error) &&
           ParseTree(image, rootRva, resources, error);
}

const Resource* FindResource(const std::vector<Resource>& resources, const ResourceKey& type,
                             const ResourceKey& name) {
    for (const Resource& resource : resources) {
        if (resource.type == type && resource.name == name) return &resource;
    }
    return nullptr;
}

namespace {

// The new file as it is put together: its bytes before the streamed data in head, those after
// it in tail, and offsets counted over all three.
class SplitFile {
  public:
    explicit SplitFile(ImageLayout* layout) : layout_(*layout) {}

    uint64_t size() const {
        return layout_.head.size() + layout_.streamedSize + layout_.tail.size();
    }
    std::vector<uint8_t>& bytes() { return gapPlaced_ ? layout_.tail : layout_.head; }
    void Append(std::span<const uint8_t> more) {
        bytes().insert(bytes().end(), more.begin(), more.end());
    }
    // Zeros up to the file offset size.
    void PadTo(uint64_t size) { bytes().resize(bytes().size() + (size - this->size())); }
    void PlaceGap(uint64_t count) {
        layout_.streamedSize = count;
        gapPlaced_ = true;
    }

  private:
    ImageLayout& layout_;
    bool gapPlaced_ = false;
};

}  // namespace

bool LayOutResources(std::span<const uint8_t> file, const std::vector<Resource>& resources,
                     ImageLayout* layout, WriteReport* report, std::string* error) {
    *report = WriteReport{};
    *layout = ImageLayout{};
    Image image;
    uint32_t rootRva;
    int resourceIndex;
    if (!ParseImage(file, &image, error) ||
        !FindResourceSection(image, &rootRva, &resourceIndex, error)) {
        return false;
    }
    std::vector<Resource> check;
    if (!ParseTree(image, rootRva, &check, error)) return false;
    uint64_t streamedSize = 0;
    for (const Resource& resource : resources) {
        if (resource.streamedSize != 0 && streamedSize != 0) {
            *error = "more than one resource to be streamed";
            return false;
        }
        streamedSize += resource.streamedSize;
    }

    // The new tree goes in place of the old section when nothing follows it in memory, else
    // into a new section after the last one.
    std::vector<Section> sections = image.sections;
    const Section& last = sections.back();
    const bool inPlace = static_cast<size_t>(resourceIndex) + 1 == sections.size() &&
                         rootRva == sections[resourceIndex].virtualAddress;
    Section tree = sections[resourceIndex];
    if (!inPlace) {
        const uint64_t headersEnd =
            image.sectionTableOffset + (sections.size() + 1) * kSectionHeaderSize;
        if (headersEnd > image.sizeOfHeaders) {
            *error = "no room for another section header";
            return false;
        }
        const uint64_t address =
            AlignUp(uint64_t{last.virtualAddress} + last.MemorySize(), image.sectionAlignment);
        if (address >= UINT32_MAX) {
            *error = "the resources do not fit in the image's address space";
            return false;
        }
        tree.name = SectionName(kSectionName);
        tree.virtualAddress = static_cast<uint32_t>(address);
        Section& retired = sections[resourceIndex];
        retired.name = SectionName(kRetiredSectionName);
        retired.virtualSize = static_cast<uint32_t>(retired.MemorySize());
        retired.rawSize = 0;
        retired.rawPointer = 0;
        retired.characteristics =
            (retired.characteristics & ~kInitializedData) | kUninitializedData;
    }
    const std::vector<uint8_t> treeBytes = SerializeTree(resources, tree.virtualAddress);
    const uint64_t treeSize = treeBytes.size() + streamedSize;
    if (uint64_t{tree.virtualAddress} + AlignUp(treeSize, image.sectionAlignment) > UINT32_MAX) {
        *error = "the resources do not fit in the image's address space";
        return false;
    }
    tree.virtualSize = static_cast<uint32_t>(treeSize);
    tree.rawSize = static_cast<uint32_t>(AlignUp(treeSize, image.fileAlignment));

    // What lies after the sections: the COFF symbol table (kept, moved) and any other bytes
    // (kept), less a certificate table (dropped: it signs bytes that change here).
    uint64_t sectionsEnd = image.sizeOfHeaders;
    for (const Section& section : image.sections) {
        if (section.rawSize != 0) {
            sectionsEnd =
                std::max<uint64_t>(sectionsEnd, uint64_t{section.rawPointer} + section.rawSize);
        }
    }
    const uint64_t symbolsEnd = image.SymbolTableEnd();
    const bool keepSymbols = symbolsEnd != 0 && image.symbolTablePointer >= sectionsEnd;
    uint32_t certificateOffset, certificateSize;
    image.Directory(kCertificateDirectory, &certificateOffset, &certificateSize);
    report->droppedSignature = certificateOffset != 0 && certificateSize != 0;
    const uint64_t overlayStart = keepSymbols ? symbolsEnd : sectionsEnd;
    std::vector<uint8_t> overlay;
    for (uint64_t at = overlayStart; at < file.size(); ++at) {
        if (report->droppedSignature && at >= certificateOffset &&
            at - certificateOffset < certificateSize) {
            continue;
        }
        overlay.push_back(file[at]);
    }

    // The file again: headers, the sections' bytes in their former order with the tree in its
    // place (or last), the symbol table, the rest.
    SplitFile out(layout);
    out.Append(file.first(image.sizeOfHeaders));
    std::vector<size_t> fileOrder;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (sections[i].rawSize != 0 || (inPlace && static_cast<int>(i) == resourceIndex)) {
            fileOrder.push_back(i);
        }
    }
    std::stable_sort(fileOrder.begin(), fileOrder.end(), [&](size_t a, size_t b) {
        return image.sections[a].rawPointer < image.sections[b].rawPointer;
    });
    auto placeTree = [&]() {
        out.PadTo(AlignUp(out.size(), image.fileAlignment));
        tree.rawPointer = static_cast<uint32_t>(out.size());
        out.Append(treeBytes);
        if (streamedSize != 0) out.PlaceGap(streamedSize);
        out.PadTo(uint64_t{tree.rawPointer} + tree.rawSize);
    };
    for (size_t i : fileOrder) {
        if (inPlace && static_cast<int>(i) == resourceIndex) {
            placeTree();
            sections[i] = tree;
            continue;
        }
        Section& section = sections[i];
        out.PadTo(AlignUp(out.size(), image.fileAlignment));
        const uint32_t from = section.rawPointer;
        section.rawPointer = static_cast<uint32_t>(out.size());
        out.Append(file.subspan(from, section.rawSize));
    }
    if (!inPlace) {
        placeTree();
        sections.push_back(tree);
    }
    uint32_t symbolPointer = 0;
    if (keepSymbols) {
        symbolPointer = static_cast<uint32_t>(out.size());
        out.Append(file.subspan(image.symbolTablePointer, symbolsEnd - image.symbolTablePointer));
    }
    out.Append(overlay);
    if (out.size() > UINT32_MAX) {
        *error = "the program would be larger than 4 GiB";
        return false;
    }

    // The headers, all in head.
    std::vector<uint8_t>* head = &layout->head;
    WriteU16(head, image.coffOffset + 2, static_cast<uint32_t>(sections.size()));
    WriteU32(head, image.coffOffset + 8, symbolPointer);
    if (symbolPointer == 0) WriteU32(head, image.coffOffset + 12, 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        WriteSectionHeader(head, image.sectionTableOffset + i * kSectionHeaderSize, sections[i]);
    }
    const Section& end = sections.back();
    WriteU32(head, image.sizeOfImageOffset,
             static_cast<uint32_t>(
                 AlignUp(uint64_t{end.virtualAddress} + end.MemorySize(), image.sectionAlignment)));
    WriteU32(head, image.directoriesOffset + 8 * kResourceDirectory, tree.virtualAddress);
    WriteU32(head, image.directoriesOffset + 8 * kResourceDirectory + 4, tree.virtualSize);
    if (image.directoryCount > kCertificateDirectory) {
        WriteU32(head, image.directoriesOffset + 8 * kCertificateDirectory, 0);
        WriteU32(head, image.directoriesOffset + 8 * kCertificateDirectory + 4, 0);
    }
    layout->checksumOffset = image.checksumOffset;
    WriteU32(head, image.checksumOffset, 0);
    return true;
}

bool WriteResources(std::span<const uint8_t> file, const std::vector<Resource>& resources,
                    std::vector<uint8_t>* out, WriteReport* report, std::string* error) {
    for (const Resource& resource : resources) {
        if (resource.streamedSize != 0) {
            *error = "a resource to be streamed needs LayOutResources";
            return false;
        }
    }
    ImageLayout layout;
    if (!LayOutResources(file, resources, &layout, report, error)) return false;
    *out = std::move(layout.head);
    out->insert(out->end(), layout.tail.begin(), layout.tail.end());
    WriteU32(out, layout.checksumOffset, ImageChecksum(*out, layout.checksumOffset));
    return true;
}

void HeaderChecksum::Add(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) {
        const uint32_t value = position_ - field_ < 4 ? 0 : byte;
        if ((position_++ & 1) == 0) {
            low_ = value;
            continue;
        }
        sum_ += low_ | (value << 8);
        sum_ = (sum_ & 0xFFFF) + (sum_ >> 16);
    }
}

uint32_t HeaderChecksum::Value() const {
    uint64_t sum = sum_;
    if ((position_ & 1) != 0) {
        sum += low_;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint32_t>(sum + position_);
}

uint32_t ImageChecksum(std::span<const uint8_t> file, uint64_t checksumOffset) {
    HeaderChecksum checksum(checksumOffset);
    checksum.Add(file);
    return checksum.Value();
}

}  // namespace pe
