#include "install/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr const char* kMagicLine = "zk extraction journal 1\n";
constexpr size_t kLargestJournal = size_t{64} << 20;

uint32_t Checksum(const char* data, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 16777619u;
    }
    return hash;
}

// One component of a path below the destination: never empty, "." or "..", never holding a
// separator, a colon or a control character.
bool IsPlainComponent(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == '/' || c == '\\' || c == ':') {
            return false;
        }
    }
    return true;
}

bool IsPlainPath(const std::string& path) {
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        if (!IsPlainComponent(path.substr(start, end - start))) return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// A staged or backup name: ours ("~zk" and more), one plain component.
bool IsOurName(const std::string& name) {
    return name.size() > 3 && name.compare(0, 3, "~zk") == 0 && IsPlainComponent(name) &&
           name.find(' ') == std::string::npos;
}

}  // namespace

std::string FormatJournal(const Journal& journal) {
    std::string text = kMagicLine;
    for (const std::string& directory : journal.madeDirectories) text += "d " + directory + "\n";
    for (const JournalFile& file : journal.files) {
        text += std::string("f ") + (file.existed ? "1 " : "0 ") + file.staged + " " + file.backup +
                " " + file.path + "\n";
    }
    char sum[16];
    std::snprintf(sum, sizeof sum, "c %08x\n", Checksum(text.data(), text.size()));
    return text + sum;
}

bool ParseJournal(const std::string& text, Journal* journal) {
    *journal = Journal{};
    const size_t magic = std::strlen(kMagicLine);
    if (text.compare(0, magic, kMagicLine) != 0) return false;
    size_t at = magic;
    for (;;) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;  // cut short before the checksum
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, 2, "c ") == 0) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "c %08x", Checksum(text.data(), at));
            return line == expected && end + 1 == text.size();
        }
        if (line.compare(0, 2, "d ") == 0) {
            const std::string directory = line.substr(2);
            if (!IsPlainPath(directory)) return false;
            journal->madeDirectories.push_back(directory);
        } else if (line.compare(0, 2, "f ") == 0 && line.size() > 4 &&
                   (line[2] == '0' || line[2] == '1') && line[3] == ' ') {
            JournalFile file;
            file.existed = line[2] == '1';
            const size_t stagedEnd = line.find(' ', 4);
            if (stagedEnd == std::string::npos) return false;
            const size_t backupEnd = line.find(' ', stagedEnd + 1);
            if (backupEnd == std::string::npos) return false;
            file.staged = line.substr(4, stagedEnd - 4);
            file.backup = line.substr(stagedEnd + 1, backupEnd - stagedEnd - 1);
            file.path = line.substr(backupEnd + 1);
            if (!IsOurName(file.staged) || !IsOurName(file.backup) || !IsPlainPath(file.path)) {
                return false;
            }
            journal->files.push_back(std::move(file));
        } else {
            return false;
        }
        at = end + 1;
    }
}

bool WriteJournal(const platform::HeldDirectory& root, const Journal& journal, const char* name) {
    const std::string text = FormatJournal(journal);
    if (root.Inspect(kJournalDraftName) != platform::PathKind::Missing ||
        root.Inspect(name) != platform::PathKind::Missing) {
        return false;
    }
    const platform::FileHandle file = root.CreatePrivateFile(kJournalDraftName);
    if (file == platform::kNoFile) return false;
    bool written = true;
    for (size_t at = 0; written && at < text.size();) {
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(text.size() - at, 1 << 20));
        const int32_t put = platform::WriteFile(file, text.data() + at, piece);
        written = put > 0;
        at += written ? static_cast<size_t>(put) : 0;
    }
    platform::CloseFile(file);
    if (!written || !root.FlushFile(kJournalDraftName) || !root.FlushVolume() ||
        !root.Replace(kJournalDraftName, name) || !root.FlushVolume()) {
        root.Remove(kJournalDraftName);
        return false;
    }
    return true;
}

JournalRead ReadJournal(const platform::HeldDirectory& root, const char* name, Journal* journal) {
    const platform::FileHandle file = root.OpenOwnFile(name);
    if (file == platform::kNoFile) {
        return root.Inspect(name) == platform::PathKind::File ? JournalRead::NotOurs
                                                              : JournalRead::NotAFile;
    }
    std::string text;
    char buffer[65536];
    int32_t got;
    while ((got = platform::ReadFile(file, buffer, sizeof buffer)) > 0 &&
           text.size() < kLargestJournal) {
        text.append(buffer, static_cast<size_t>(got));
    }
    platform::CloseFile(file);
    return got == 0 && ParseJournal(text, journal) ? JournalRead::Read : JournalRead::Damaged;
}
