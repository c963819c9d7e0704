/*
 * Reads the ProductName and ProductVersion of a Windows program file through the same query paths
 * the update program uses, which NameQueryFor and VersionQueryFor build; BlockOfQuery takes the
 * block back out of such a path. ReadProductIdentity reads the whole file and refuses it above the
 * size the program checks. It then finds the version resource, picks a string block either as
 * asked or from a list of candidates, and fills ProductIdentity from that block.
 */
#include "tools/zkarc/sfx/product_identity.h"

#include <filesystem>
#include <span>
#include <vector>

#include "payload/payload_trailer.h"
#include "pe/pe_version.h"

namespace {

constexpr const char* kUsualBlocks[] = {"040904B0", "040904E4"};
constexpr const char* kQueryStart = "\\StringFileInfo\\";
constexpr const char* kNameKey = "\\ProductName";
constexpr const char* kVersionKey = "\\ProductVersion";

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

// The block of blocks that is key, as spelled there; empty when there is none.
std::string Find(const std::vector<std::string>& blocks, const std::string& key) {
    for (const std::string& block : blocks) {
        // Returns the file's spelling, so the query paths use it even when the caller typed the
        // hex digits in another case.
        if (SameIgnoringCase(block, key)) return block;
    }
    return {};
}

std::string Listed(const std::vector<std::string>& blocks) {
    std::string list;
    for (const std::string& block : blocks) list += (list.empty() ? "" : ", ") + block;
    return list;
}

// The block's ProductName and ProductVersion, as the POSIX update program reads them.
bool ReadValues(std::span<const uint8_t> version, const std::string& block,
                ProductIdentity* identity) {
    identity->block = block;
    // The version is read only when ProductName was found. block is set even when reading fails,
    // and a later candidate that succeeds overwrites it.
    return pe::QueryVersionText(version, NameQueryFor(block).c_str(), &identity->name) &&
           pe::QueryVersionText(version, VersionQueryFor(block).c_str(), &identity->version);
}

}  // namespace

std::string NameQueryFor(const std::string& block) {
    return kQueryStart + block + kNameKey;
}

std::string VersionQueryFor(const std::string& block) {
    return kQueryStart + block + kVersionKey;
}

std::string BlockOfQuery(const std::string& query) {
    const std::string start = kQueryStart;
    // Each constant becomes a std::string, and the exact length leaves eight characters for the
    // block: "\StringFileInfo\040904B0\ProductVersion" gives "040904B0". Those characters are not
    // checked for hex.
    for (const std::string key : {kNameKey, kVersionKey}) {
        if (query.size() == start.size() + 8 + key.size() && query.starts_with(start) &&
            query.ends_with(key)) {
            return query.substr(start.size(), 8);
        }
    }
    return {};
}

bool ReadProductIdentity(const std::string& path, const std::string& wantedBlock,
                         ProductIdentity* identity, std::string* error) {
    std::vector<uint8_t> file;
    if (!payload::ReadWholeFile(path.c_str(), &file, error)) return false;
    if (file.size() > pe::kMaxProgramFileSize) {
        *error = path + " is larger than the update program reads to check a product (" +
                 std::to_string(pe::kMaxProgramFileSize >> 20) + " MiB)";
        return false;
    }
    std::span<const uint8_t> version;
    if (!pe::FindVersionResource(file, &version) || version.empty()) {
        *error = path +
                 " has no version information (not a Windows program with a version "
                 "resource)";
        return false;
    }
    // u8string gives the name in UTF-8 whatever the platform's native path encoding.
    const std::u8string name = std::filesystem::path(path).filename().u8string();
    identity->file.assign(name.begin(), name.end());
    const std::vector<std::string> blocks = pe::VersionStringBlocks(version);
    // A block asked for is the only one tried; a missing value there is an error, not a reason to
    // try another.
    if (!wantedBlock.empty()) {
        const std::string block = Find(blocks, wantedBlock);
        if (block.empty()) {
            *error = path + " has no string block " + wantedBlock + " in its version information" +
                     (blocks.empty() ? "" : " (it has " + Listed(blocks) + ")");
            return false;
        }
        if (!ReadValues(version, block, identity)) {
            *error = path + ": its string block " + block + " lacks ProductName or ProductVersion";
            return false;
        }
        return true;
    }
    std::vector<std::string> candidates = pe::VersionTranslations(version);
    // The candidates are tried in order: the Translation entries, then the usual blocks, then the
    // file's first block. A block named twice is simply tried again.
    candidates.insert(candidates.end(), std::begin(kUsualBlocks), std::end(kUsualBlocks));
    if (!blocks.empty()) candidates.push_back(blocks.front());
    for (const std::string& candidate : candidates) {
        const std::string block = Find(blocks, candidate);
        // A candidate the file lacks, or whose block lacks either value, falls through to the
        // next.
        if (!block.empty() && ReadValues(version, block, identity)) return true;
    }
    *error = path +
             ": no string block of its version information holds ProductName and "
             "ProductVersion" +
             (blocks.empty() ? std::string(" (it has none)") : " (it has " + Listed(blocks) + ")");
    return false;
}
