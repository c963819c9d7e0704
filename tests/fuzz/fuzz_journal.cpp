// The journal is input we do not trust: its reader and the decisions of recovery run on
// arbitrary text in a scratch directory that holds a small installation, files at the names a
// run would use and a file beside it outside. Whatever the text, nothing outside the scratch
// directory may change, the program may not crash, and a journal that parses must read back
// the same after it is written again.
//
// Byte 0: bit 0 the journal's state (in force or done), bit 1 recovery or the way out
// (discard), bit 2 whether the rest is the whole journal file (the parser's own checks) or the
// lines after the header, completed with this directory's token, identity and a valid
// checksum (so that the fuzzer reaches the entries' handling); bits 3 to 7 which of the run's
// staged files and backups are there.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "fuzz_scratch.h"
#include "install/journal.h"
#include "install/recovery.h"

namespace {

constexpr size_t kMaxInput = 1 << 14;
constexpr const char* kToken = "0123456789abcdef";

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::filesystem::path& path, const std::string& text) {
    fuzz::WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    const uint8_t flags = data[0];
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);

    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fuzz::ScratchDirectory() / "journal";
    const fs::path dir = base / "app";
    fs::remove_all(base, ec);
    fs::create_directories(dir / "SUB", ec);
    const fs::path outside = base / "OUTSIDE.DAT";
    Write(outside, "outside\n");
    Write(dir / "ONE.DAT", "one\n");
    Write(dir / "SUB" / "TWO.DAT", "two\n");
    // The run's files, as a killed run may have left some of them.
    const char* runFiles[] = {"0.new", "0.old", "1.new", "1.old", "2.old"};
    for (int i = 0; i < 5; ++i) {
        if (flags & (8 << i)) {
            Write(
                (i >= 2 && i < 4 ? dir / "SUB" : dir) / (std::string("~zk") + kToken + runFiles[i]),
                "run file\n");
        }
    }

    std::string text;
    if (flags & 4) {
        text = rest;
    } else {
        Journal header;
        header.token = kToken;
        platform::IdentityOf(dir, &header.destination);
        text = FormatJournal(header);
        text.resize(text.size() - 11);  // without its checksum line ("c xxxxxxxx\n")
        text = WithJournalChecksum(text + rest);
    }
    Journal parsed;
    if (ParseJournal(text, &parsed)) {
        Journal again;
        Check(ParseJournal(FormatJournal(parsed), &again));
        Check(FormatJournal(again) == FormatJournal(parsed));
    }
    const fs::path journal =
        dir / JournalFileName(kToken, (flags & 1) ? JournalState::Done : JournalState::InForce);
    Write(journal, text);
    fs::permissions(journal, fs::perms::owner_read | fs::perms::owner_write, ec);

    const std::string destination = fuzz::SystemPath(dir);
    const RecoveryReport report = (flags & 2) ? DiscardJournals(destination.c_str())
                                              : RecoverInterruptedRun(destination.c_str());
    (void)report;
    Check(ReadAll(outside) == "outside\n");
    Check(fs::is_directory(dir));
    fs::remove_all(base, ec);
    return 0;
}
