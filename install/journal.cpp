#include "install/journal.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

constexpr const char* kMagicLine = "zk extraction journal 2\n";
constexpr const char* kJournalPrefix = "~zkupd";
constexpr size_t kLargestJournal = size_t{64} << 20;

struct StateSuffix {
    JournalState state;
    const char* suffix;
};
constexpr StateSuffix kSuffixes[] = {
    {JournalState::Draft, ".tmp"}, {JournalState::InForce, ".jnl"}, {JournalState::Done, ".end"}};

uint32_t Checksum(const char* data, size_t size) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < size; ++i) {
        hash ^= static_cast<unsigned char>(data[i]);
        hash *= 16777619u;
    }
    return hash;
}

bool IsToken(const std::string& text) {
    return text.size() == kRunTokenLength &&
           text.find_first_not_of("0123456789abcdef") == std::string::npos;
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

// A staged or backup name of the run with this token: "~zk", the token and more, one plain
// component without a blank.
bool IsRunName(const std::string& name, const std::string& token) {
    return name.size() > 3 + token.size() && name.compare(0, 3, "~zk") == 0 &&
           name.compare(3, token.size(), token) == 0 && IsPlainComponent(name) &&
           name.find(' ') == std::string::npos;
}

std::string FormatIdentity(const platform::FileIdentity& identity) {
    char text[40];
    std::snprintf(text, sizeof text, "%" PRIx64 ":%" PRIx64, identity.device, identity.file);
    return text;
}

bool ParseIdentity(const std::string& text, platform::FileIdentity* identity) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || colon > 16 ||
        text.size() - colon - 1 > 16 ||
        text.find_first_not_of("0123456789abcdef:") != std::string::npos ||
        text.find(':', colon + 1) != std::string::npos) {
        return false;
    }
    identity->device = std::strtoull(text.substr(0, colon).c_str(), nullptr, 16);
    identity->file = std::strtoull(text.substr(colon + 1).c_str(), nullptr, 16);
    return true;
}

// "f E IDENTITY STAGED BACKUP PATH": E is 1 when something was at the path (IDENTITY is then
// its identity, else "-").
bool ParseFileLine(const std::string& line, const std::string& token, JournalFile* file) {
    if (line.size() < 5 || (line[2] != '0' && line[2] != '1') || line[3] != ' ') return false;
    file->existed = line[2] == '1';
    size_t at = 4;
    std::string fields[3];
    for (std::string& field : fields) {
        const size_t end = line.find(' ', at);
        if (end == std::string::npos) return false;
        field = line.substr(at, end - at);
        at = end + 1;
    }
    file->path = line.substr(at);
    if (file->existed ? !ParseIdentity(fields[0], &file->identity) : fields[0] != "-") {
        return false;
    }
    file->staged = fields[1];
    file->backup = fields[2];
    return IsRunName(file->staged, token) && IsRunName(file->backup, token) &&
           file->staged != file->backup && IsPlainPath(file->path);
}

// "x IDENTITY BACKUP PATH": a removal of the file of that identity at the path.
bool ParseRemovalLine(const std::string& line, const std::string& token, JournalFile* file) {
    const size_t identityEnd = line.find(' ', 2);
    if (identityEnd == std::string::npos) return false;
    const size_t backupEnd = line.find(' ', identityEnd + 1);
    if (backupEnd == std::string::npos) return false;
    file->existed = true;
    file->backup = line.substr(identityEnd + 1, backupEnd - identityEnd - 1);
    file->path = line.substr(backupEnd + 1);
    return ParseIdentity(line.substr(2, identityEnd - 2), &file->identity) &&
           IsRunName(file->backup, token) && IsPlainPath(file->path);
}

}  // namespace

std::string JournalFileName(const std::string& token, JournalState state) {
    for (const StateSuffix& entry : kSuffixes) {
        if (entry.state == state) return kJournalPrefix + token + entry.suffix;
    }
    return {};
}

bool ParseJournalFileName(const std::string& name, std::string* token, JournalState* state) {
    const size_t prefix = std::strlen(kJournalPrefix);
    if (name.size() != prefix + kRunTokenLength + 4 || name.compare(0, prefix, kJournalPrefix)) {
        return false;
    }
    const std::string found = name.substr(prefix, kRunTokenLength);
    if (!IsToken(found)) return false;
    for (const StateSuffix& entry : kSuffixes) {
        if (name.compare(prefix + kRunTokenLength, 4, entry.suffix) == 0) {
            *token = found;
            *state = entry.state;
            return true;
        }
    }
    return false;
}

bool NewRunToken(std::string* token) {
    uint8_t bytes[kRunTokenLength / 2];
    if (!platform::RandomBytes(bytes, sizeof bytes)) return false;
    token->clear();
    for (const uint8_t byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        token->push_back(kDigits[byte >> 4]);
        token->push_back(kDigits[byte & 0x0F]);
    }
    return true;
}

std::string FormatJournal(const Journal& journal) {
    std::string text = kMagicLine;
    text += "t " + journal.token + "\n";
    text += "r " + FormatIdentity(journal.destination) + "\n";
    for (const std::string& directory : journal.madeDirectories) text += "d " + directory + "\n";
    for (const JournalFile& file : journal.files) {
        if (file.removal()) {
            text +=
                "x " + FormatIdentity(file.identity) + " " + file.backup + " " + file.path + "\n";
            continue;
        }
        text += std::string("f ") + (file.existed ? "1 " + FormatIdentity(file.identity) : "0 -") +
                " " + file.staged + " " + file.backup + " " + file.path + "\n";
    }
    for (const std::string& directory : journal.prunedDirectories) text += "p " + directory + "\n";
    return WithJournalChecksum(text);
}

std::string WithJournalChecksum(const std::string& body) {
    char sum[16];
    std::snprintf(sum, sizeof sum, "c %08x\n", Checksum(body.data(), body.size()));
    return body + sum;
}

bool ParseJournal(const std::string& text, Journal* journal) {
    *journal = Journal{};
    const size_t magic = std::strlen(kMagicLine);
    if (text.compare(0, magic, kMagicLine) != 0) return false;
    size_t at = magic;
    bool haveToken = false;
    bool haveDestination = false;
    for (;;) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;  // cut short before the checksum
        const std::string line = text.substr(at, end - at);
        if (line.compare(0, 2, "c ") == 0) {
            char expected[16];
            std::snprintf(expected, sizeof expected, "c %08x", Checksum(text.data(), at));
            return haveToken && haveDestination && line == expected && end + 1 == text.size();
        }
        // The token and the destination come first, once each.
        if (!haveToken) {
            if (line.compare(0, 2, "t ") != 0 || !IsToken(line.substr(2))) return false;
            journal->token = line.substr(2);
            haveToken = true;
        } else if (!haveDestination) {
            if (line.compare(0, 2, "r ") != 0 ||
                !ParseIdentity(line.substr(2), &journal->destination)) {
                return false;
            }
            haveDestination = true;
        } else if (line.compare(0, 2, "d ") == 0) {
            const std::string directory = line.substr(2);
            if (!IsPlainPath(directory)) return false;
            journal->madeDirectories.push_back(directory);
        } else if (line.compare(0, 2, "f ") == 0) {
            JournalFile file;
            if (!ParseFileLine(line, journal->token, &file)) return false;
            journal->files.push_back(std::move(file));
        } else if (line.compare(0, 2, "x ") == 0) {
            JournalFile file;
            if (!ParseRemovalLine(line, journal->token, &file)) return false;
            journal->files.push_back(std::move(file));
        } else if (line.compare(0, 2, "p ") == 0) {
            const std::string directory = line.substr(2);
            if (!IsPlainPath(directory)) return false;
            journal->prunedDirectories.push_back(directory);
        } else {
            return false;
        }
        at = end + 1;
    }
}

bool WriteJournal(const platform::HeldDirectory& root, const Journal& journal) {
    const std::string text = FormatJournal(journal);
    const std::string draft = JournalFileName(journal.token, JournalState::Draft);
    const std::string name = JournalFileName(journal.token, JournalState::InForce);
    if (root.Inspect(name.c_str()) != platform::PathKind::Missing) return false;
    const platform::FileHandle file = root.CreatePrivateFile(draft.c_str());
    if (file == platform::kNoFile) return false;
    bool written = true;
    for (size_t at = 0; written && at < text.size();) {
        const uint32_t piece = static_cast<uint32_t>(std::min<size_t>(text.size() - at, 1 << 20));
        const int32_t put = platform::WriteFile(file, text.data() + at, piece);
        written = put > 0;
        at += written ? static_cast<size_t>(put) : 0;
    }
    platform::CloseFile(file);
    if (!written || !root.FlushFile(draft.c_str()) || !root.FlushVolume() ||
        !root.Replace(draft.c_str(), name.c_str()) || !root.FlushVolume()) {
        root.Remove(draft.c_str());
        return false;
    }
    return true;
}

JournalRead ReadJournal(const platform::HeldDirectory& root, const std::string& name,
                        Journal* journal) {
    const platform::FileHandle file = root.OpenOwnFile(name.c_str());
    if (file == platform::kNoFile) return JournalRead::NotOurs;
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
