// The update program under faults: a damaged program, targets that cannot be replaced, a disk
// that fills up (POSIX, through a file size limit), and interrupts during the extraction and
// the question. Whatever happens, the files already in place stay whole, the files that were
// to be replaced stay as they were, and no temporary file (TEMPPAQ.Q, ~zk*.tmp) is left.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "codec/encode/encoder.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "installation_fixture.h"
#include "support/child_process.h"
#include "support/test_support.h"
#include "test_cases.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>

#include "pty_session.h"
#endif

namespace {

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using archive_test::ReadText;
using archive_test::WriteText;
using e2e::CaseName;
using e2e::kExitExtractionFailed;
using e2e::kIntroduction;
using test_support::ProcessOptions;
using test_support::ProcessResult;

constexpr const char* kInstalled = "installed\n";

std::string FailedLine(const std::string& name) {
    return e2e::Shown(name) + "  ***** EXTRACT FAILED *****\n";
}

// An installation (see e2e::Installation) with the product and earlier versions of some of
// the files the update brings.
class UpdateFaults : public e2e::Installation {
  protected:
    void SetUp() override {
        e2e::Installation::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp("TAMBERLY.EXE")));
        product_ = e2e::FileBytes(InApp("TAMBERLY.EXE"));
    }

    void Install(const std::vector<std::string>& names) {
        for (const std::string& name : names) ASSERT_TRUE(WriteText(InApp(name), kInstalled));
    }

    // The product is whole, the temporary directory is empty and no temporary file of an
    // entry is left beside the program.
    void ExpectNoTraces() {
        EXPECT_EQ(e2e::FileBytes(InApp("TAMBERLY.EXE")), product_);
        EXPECT_EQ(ListTree(temp()), std::vector<std::string>{});
        for (const std::string& name : ListTree(app())) {
            EXPECT_EQ(name.find("~zk"), std::string::npos) << "temporary file left: " << name;
        }
    }

    // The entries before failedAt hold their new contents; the one at failedAt and those after
    // it hold what was installed before the run.
    void ExpectExtractedUpTo(const std::vector<ArchiveWriterEntry>& entries, size_t failedAt) {
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::string& name = entries[i].name;
            if (i < failedAt) {
                EXPECT_EQ(e2e::FileBytes(InApp(name)), entries[i].data) << name;
            } else {
                EXPECT_EQ(ReadText(InApp(name)), kInstalled) << name;
            }
        }
    }

    std::vector<uint8_t> product_;
};

// ---- A damaged update program ----------------------------------------------------------------

// Three entries of some 40 KB each, all three installed before in an earlier version.
std::vector<ArchiveWriterEntry> ThreeEntries() {
    std::vector<ArchiveWriterEntry> entries;
    for (const char* name : {"ONE.DAT", "TWO.DAT", "THREE.DAT"}) {
        entries.push_back(Entry(name, test_support::PatternBytes(40000, name[1])));
    }
    return entries;
}

std::vector<std::string> Names(const std::vector<ArchiveWriterEntry>& entries) {
    std::vector<std::string> names;
    for (const ArchiveWriterEntry& entry : entries) names.push_back(entry.name);
    return names;
}

struct DamageCase {
    const char* name;
    bool cutShort;    // else one byte of the coded data is changed
    double position;  // where, as a share of the coded data (negative: inside the directory)
};

class DamagedProgram : public UpdateFaults, public testing::WithParamInterface<DamageCase> {};

// The extraction stops at the entry whose data are damaged or missing with message 10 (or,
// when the directory itself is cut, message 8), says that no installed file was changed, and
// ends with status 2: every installed file is as it was.
TEST_P(DamagedProgram, FailsWithoutLosingAnything) {
    const std::vector<ArchiveWriterEntry> entries = ThreeEntries();
    ArchiveOptions options;
    options.tableSize = 12;
    std::vector<uint8_t> archive = archive_test::MakeArchive(entries, options);
    std::vector<uint8_t> directory;
    std::string error;
    ASSERT_TRUE(BuildHeaderAndDirectory(entries, options, &directory, &error)) << error;
    const size_t coded = archive.size() - directory.size();
    const DamageCase& c = GetParam();
    const size_t at = c.position < 0 ? directory.size() / 2
                                     : directory.size() + static_cast<size_t>(coded * c.position);
    if (c.cutShort) {
        archive.resize(at);
    } else {
        archive[at] ^= 0x5A;
    }
    ASSERT_TRUE(e2e::MakeUpdateProgram(archive, Program()));
    Install(Names(entries));

    const ProcessResult run = Run();
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    std::string report = run.output.substr(0, std::strlen(kIntroduction));
    ASSERT_EQ(report, kIntroduction);
    // An archive cut short ends in a read error: the staging failed, message 8 says so.
    const std::string cutReport = c.cutShort ? e2e::kStagingFailed : "";
    if (c.position < 0) {
        // The archive cannot be opened.
        EXPECT_EQ(run.output, kIntroduction + cutReport + e2e::kNothingChanged);
    } else {
        // The names of the entries before the damage, then message 10 for the damaged one.
        size_t failed = 0;
        while (failed < entries.size() &&
               run.output.find(FailedLine(entries[failed].name)) == std::string::npos) {
            report += e2e::Shown(entries[failed].name) + "\n";
            ++failed;
        }
        ASSERT_LT(failed, entries.size()) << run.output;
        EXPECT_EQ(run.output,
                  report + FailedLine(entries[failed].name) + cutReport + e2e::kNothingChanged);
    }
    ExpectExtractedUpTo(entries, 0);
    ExpectNoTraces();
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedProgram,
                         testing::Values(DamageCase{"CutInTheDirectory", true, -1},
                                         DamageCase{"CutInTheFirstEntry", true, 0.2},
                                         DamageCase{"CutInTheLastEntry", true, 0.8},
                                         DamageCase{"ByteChangedInTheMiddle", false, 0.5},
                                         DamageCase{"ByteChangedNearTheStart", false, 0.05}),
                         CaseName<DamageCase>);

class BrokenEntry : public UpdateFaults, public testing::WithParamInterface<size_t> {};

// The checksum of the first, the middle or the last entry does not match: the names before it,
// message 10 for it, the closing line, status 2, and nothing installed changed.
TEST_P(BrokenEntry, ChangesNoInstalledFile) {
    const std::vector<ArchiveWriterEntry> entries = ThreeEntries();
    const size_t broken = GetParam();
    ASSERT_TRUE(e2e::MakeUpdateProgram(archive_test::MakeArchiveWithBrokenChecksum(entries, broken),
                                       Program()));
    Install(Names(entries));

    const ProcessResult run = Run();
    std::string expected = kIntroduction;
    for (size_t i = 0; i < broken; ++i) expected += e2e::Shown(entries[i].name) + "\n";
    EXPECT_EQ(run.output, expected + FailedLine(entries[broken].name) + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    ExpectExtractedUpTo(entries, 0);
    ExpectNoTraces();
}

INSTANTIATE_TEST_SUITE_P(Positions, BrokenEntry, testing::Values(0, 1, 2));

#ifndef _WIN32
// The program file itself cut short: its archive can no longer be found (message 8).
TEST_F(UpdateFaults, AProgramFileCutShortStagesNothing) {
    ASSERT_TRUE(e2e::MakeUpdateProgram(archive_test::MakeArchive(ThreeEntries()), Program()));
    std::vector<uint8_t> program = e2e::FileBytes(Program());
    program.resize(program.size() - 100);
    ASSERT_TRUE(test_support::WriteBytes(Program(), program));
    ::chmod(test_support::Native(Program()).c_str(), 0755);
    Install(Names(ThreeEntries()));

    const ProcessResult run = Run();
    EXPECT_EQ(run.output, std::string(kIntroduction) + e2e::kStagingFailed + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    ExpectExtractedUpTo(ThreeEntries(), 0);
    ExpectNoTraces();
}
#endif

// ---- Targets that cannot be replaced -----------------------------------------------------------

enum class Blocker { ReadOnly, Directory, HeldOpen };

struct BlockerCase {
    const char* name;
    Blocker blocker;
};

class BlockedTarget : public UpdateFaults, public testing::WithParamInterface<BlockerCase> {};

// The first, the middle or the last of three entries cannot replace what is at its path:
// message 10 for it, the closing line, status 2, and every installed file as it was.
TEST_P(BlockedTarget, ChangesNoInstalledFile) {
    const std::vector<ArchiveWriterEntry> entries = ThreeEntries();
    ASSERT_TRUE(e2e::MakeUpdateProgram(archive_test::MakeArchive(entries), Program()));
    namespace fs = std::filesystem;
    for (size_t position = 0; position < entries.size(); ++position) {
        SCOPED_TRACE(entries[position].name);
        std::vector<std::string> others;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i != position) others.push_back(entries[i].name);
        }
        Install(others);
        const std::string blocked = InApp(entries[position].name);
        const fs::path native(test_support::Native(blocked));
        fs::remove_all(native);  // installed as a plain file by the round before
#ifdef _WIN32
        HANDLE held = INVALID_HANDLE_VALUE;
#endif
        switch (GetParam().blocker) {
            case Blocker::ReadOnly:
                ASSERT_TRUE(WriteText(blocked, kInstalled));
                fs::permissions(
                    native,
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
                break;
            case Blocker::Directory:
                ASSERT_TRUE(test_support::MakeDirectoryOnDisk(blocked));
                ASSERT_TRUE(WriteText(blocked + "\\INSIDE.TXT", kInstalled));
                break;
            case Blocker::HeldOpen:
#ifdef _WIN32
                ASSERT_TRUE(WriteText(blocked, kInstalled));
                // As another program would hold it: open, and shared with nobody.
                held = ::CreateFileA(blocked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
                ASSERT_NE(held, INVALID_HANDLE_VALUE);
#endif
                break;
        }

        const ProcessResult run = Run();
#ifdef _WIN32
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
#endif
        // A file held open is met only by the commit, once every entry is staged; the others
        // are refused when their entry is staged.
        const bool atCommit = GetParam().blocker == Blocker::HeldOpen;
        std::string expected = kIntroduction;
        for (size_t i = 0; i < (atCommit ? entries.size() : position); ++i) {
            expected += e2e::Shown(entries[i].name) + "\n";
        }
        EXPECT_EQ(run.output, expected + FailedLine(entries[position].name) + e2e::kNothingChanged);
        EXPECT_EQ(run.exitCode, kExitExtractionFailed);
        for (const std::string& name : others) EXPECT_EQ(ReadText(InApp(name)), kInstalled);
        if (GetParam().blocker == Blocker::Directory) {
            EXPECT_EQ(ReadText(blocked + "\\INSIDE.TXT"), kInstalled);
            fs::remove_all(native);
        } else {
            EXPECT_EQ(ReadText(blocked), kInstalled);
            fs::permissions(native, fs::perms::owner_write, fs::perm_options::add);
            fs::remove(native);
        }
        ExpectNoTraces();
    }
}

INSTANTIATE_TEST_SUITE_P(Blockers, BlockedTarget,
                         testing::Values(BlockerCase{"ReadOnly", Blocker::ReadOnly},
                                         BlockerCase{"Directory", Blocker::Directory}
#ifdef _WIN32
                                         ,
                                         BlockerCase{"HeldOpenWithoutSharing", Blocker::HeldOpen}
#endif
                                         ),
                         CaseName<BlockerCase>);

// ---- A disk that fills up (POSIX: a file size limit for the program) ------------------------

#ifndef _WIN32
// FIRST.TXT, then BIG.BIN of 300 KB that code into a few KB: with a limit of 64 KiB the
// archive can be staged, but BIG.BIN cannot be written. In a window of 2^20 bytes BIG.BIN is
// written by its last flush alone; in one of 2^14 bytes by many, and the limit is met in the
// middle.
std::vector<ArchiveWriterEntry> DiskFullEntries() {
    return {Entry("FIRST.TXT", Bytes("first, new\n")),
            Entry("BIG.BIN", test_data::PeriodicBytes(300000, 997, 4))};
}

// Three entries, the one at bigAt being BIG.BIN of 300 KB that code into a few KB, the others
// small.
std::vector<ArchiveWriterEntry> DiskFullEntries(size_t bigAt) {
    std::vector<ArchiveWriterEntry> entries = {Entry("FIRST.TXT", Bytes("first, new\n")),
                                               Entry("SECOND.TXT", Bytes("second, new\n")),
                                               Entry("THIRD.TXT", Bytes("third, new\n"))};
    entries[bigAt] = Entry("BIG.BIN", test_data::PeriodicBytes(300000, 997, 4));
    return entries;
}

struct DiskFullCase {
    const char* name;
    int32_t tableSize;
    uint64_t limit;
    size_t bigAt;  // the entry that cannot be written; past the end: the archive cannot
};

class FullDisk : public UpdateFaults, public testing::WithParamInterface<DiskFullCase> {};

// The disk fills up while the archive is staged, or at the end or in the middle of the first,
// the middle or the last entry: message 8 or message 10 for the entry, the closing line,
// status 2, and every installed file as it was.
TEST_P(FullDisk, ChangesNoInstalledFile) {
    const DiskFullCase& c = GetParam();
    const std::vector<ArchiveWriterEntry> entries = DiskFullEntries(c.bigAt % 3);
    ArchiveOptions options;
    options.tableSize = GetParam().tableSize;
    const std::vector<uint8_t> archive = archive_test::MakeArchive(entries, options);
    ASSERT_LT(archive.size(), 65536u);
    ASSERT_TRUE(e2e::MakeUpdateProgram(archive, Program()));
    Install(Names(entries));

    ProcessOptions limited = Options();
    limited.fileSizeLimit = c.limit;
    const ProcessResult run = test_support::RunProcess(limited);
    std::string expected = kIntroduction;
    if (c.bigAt >= entries.size()) {
        expected += e2e::kStagingFailed;
    } else {
        for (size_t i = 0; i < c.bigAt; ++i) expected += e2e::Shown(entries[i].name) + "\n";
        expected += FailedLine("BIG.BIN");
    }
    EXPECT_EQ(run.output, expected + e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, kExitExtractionFailed);
    ExpectExtractedUpTo(entries, 0);
    ExpectNoTraces();
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDisk,
                         testing::Values(
                             // Too small for the archive itself: staging fails with message 8.
                             DiskFullCase{"WhileStaging", 20, 1024, 3},
                             DiskFullCase{"AtTheEndOfTheFirstEntry", 20, 65536, 0},
                             DiskFullCase{"AtTheEndOfTheMiddleEntry", 20, 65536, 1},
                             DiskFullCase{"AtTheEndOfTheLastEntry", 20, 65536, 2},
                             DiskFullCase{"InTheMiddleOfTheFirstEntry", 14, 65536, 0},
                             DiskFullCase{"InTheMiddleOfTheLastEntry", 14, 65536, 2}),
                         CaseName<DiskFullCase>);

struct ZkarcDiskFullCase {
    const char* name;
    int32_t tableSize;
    const char* report;  // what zkarc says of BIG.BIN
};

class ZkarcFullDisk : public UpdateFaults, public testing::WithParamInterface<ZkarcDiskFullCase> {};

// The same through zkarc, which gives the system's reason and the status: 13 when the last
// write of the entry falls short, 8 when one in the middle does.
TEST_P(ZkarcFullDisk, NamesTheStatus) {
    const std::vector<ArchiveWriterEntry> entries = DiskFullEntries();
    ArchiveOptions options;
    options.tableSize = GetParam().tableSize;
    const std::string archive = dir_ / "full.q";
    ASSERT_TRUE(test_support::WriteBytes(archive, archive_test::MakeArchive(entries, options)));
    Install({"FIRST.TXT", "BIG.BIN"});

    ProcessOptions run;
    run.program = e2e::ZkarcFile();
    run.arguments = {"extract", test_support::Native(archive), "-d", test_support::Native(app())};
    run.fileSizeLimit = 65536;
    const ProcessResult result = test_support::RunProcess(run);
    EXPECT_NE(result.output.find(std::string("zkarc: BIG.BIN: ") + GetParam().report),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.exitCode, e2e::kZkarcFatal);
    ExpectExtractedUpTo(entries, 1);
    ExpectNoTraces();
}

INSTANTIATE_TEST_SUITE_P(
    Limits, ZkarcFullDisk,
    testing::Values(ZkarcDiskFullCase{"AtTheEndOfAnEntry", 20, "File too large (status 13)"},
                    ZkarcDiskFullCase{"InTheMiddleOfAnEntry", 14, "File too large (status 8)"}),
    CaseName<ZkarcDiskFullCase>);
#endif

// ---- Interrupts --------------------------------------------------------------------------------

// FIRST.TXT, then HUGE.BIN of 1 GiB of zero bytes (one literal, then matches at distance 1,
// coded by hand), then LAST.TXT. Extracting HUGE.BIN takes long enough that an interrupt sent
// as soon as FIRST.TXT is in place arrives while it is being written.
constexpr uint32_t kHugeSize = 1u << 30;

std::vector<ArchiveWriterEntry> LongRunEntries() {
    ArchiveWriterEntry huge = Entry("HUGE.BIN", {});
    return {Entry("FIRST.TXT", Bytes("first, new\n")), huge, Entry("LAST.TXT", Bytes("last\n"))};
}

const std::vector<uint8_t>& LongRunArchive() {
    static const std::vector<uint8_t> archive = [] {
        std::vector<ArchiveWriterEntry> entries = LongRunEntries();
        ArchiveOptions options;
        options.tableSize = 20;
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(BuildHeaderAndDirectory(entries, options, &bytes, &error)) << error;
        // The size field of HUGE.BIN: after the header, FIRST.TXT's record (name, comment,
        // 8 fixed bytes) and HUGE.BIN's name and empty comment.
        const size_t sizeField = 8 + (1 + 9 + 1 + 8) + (1 + 8 + 1);
        EXPECT_EQ(bytes[sizeField - 9], 'H');
        for (int i = 0; i < 4; ++i) {
            bytes[sizeField + i] = static_cast<uint8_t>(kHugeSize >> (8 * i));
        }
        CodedStreamWriter writer(options.tableSize);
        for (const ArchiveWriterEntry* entry : {&entries[0]}) {
            for (uint8_t byte : entry->data) writer.Literal(byte);
            writer.EndEntry(EntryChecksum(entry->data));
        }
        writer.Literal(0);
        uint32_t left = kHugeSize - 1;
        while (left > 0) {
            // Lengths of 5 to 259 (the long kind); when fewer than 264 bytes are left, the
            // last two matches share them.
            const uint32_t length = left >= 264 ? 259 : (left > 259 ? left - 5 : left);
            writer.Match(length, 1);
            left -= length;
        }
        writer.EndEntry(0);  // every byte 0: the checksum stays 0
        for (uint8_t byte : entries[2].data) writer.Literal(byte);
        writer.EndEntry(EntryChecksum(entries[2].data));
        const std::vector<uint8_t> stream = writer.Finish();
        bytes.insert(bytes.end(), stream.begin(), stream.end());
        return bytes;
    }();
    return archive;
}

class Interrupted : public UpdateFaults {
  protected:
    void SetUp() override {
        UpdateFaults::SetUp();
        ASSERT_TRUE(e2e::MakeUpdateProgram(LongRunArchive(), Program()));
#ifndef _WIN32
        ::chmod(test_support::Native(Program()).c_str(), 0755);
#endif
        Install({"HUGE.BIN", "LAST.TXT"});
    }
    // HUGE.BIN was cut off: nothing changed, FIRST.TXT (staged) is not there, HUGE.BIN and
    // LAST.TXT are as installed.
    void ExpectCutOffInHuge(const std::string& output) {
        EXPECT_EQ(output, std::string(kIntroduction) + "FIRST.TXT\n" + FailedLine("HUGE.BIN") +
                              e2e::kNothingChanged);
        EXPECT_FALSE(test_support::Exists(InApp("FIRST.TXT")));
        EXPECT_EQ(ReadText(InApp("HUGE.BIN")), kInstalled);
        EXPECT_EQ(ReadText(InApp("LAST.TXT")), kInstalled);
        ExpectNoTraces();
    }
};

#ifndef _WIN32
class InterruptedAtTheTerminal : public Interrupted,
                                 public testing::WithParamInterface<e2e::SignalCase> {};

// At a terminal: the answer, then the interrupt once FIRST.TXT is reported. The program
// stops extracting HUGE.BIN, removes its temporary files and ends by the signal, with the
// terminal as it found it.
TEST_P(InterruptedAtTheTerminal, RemovesItsTemporaryFilesAndEndsBySignal) {
    e2e::PtySession::Options options;
    options.program = test_support::Native(Program());
    options.workDir = test_support::Native(elsewhere());
    options.tempDir = test_support::Native(temp());
    e2e::PtySession session(options);
    ASSERT_TRUE(session.WaitFor("(Y/N)\n"));
    session.Type("y");
    ASSERT_TRUE(session.WaitFor("FIRST.TXT\n"));
    e2e::Interrupt(session, GetParam());
    EXPECT_EQ(session.WaitForExit(), e2e::EndedBySignal(GetParam().signal));
    const struct termios now = session.Settings();
    EXPECT_EQ(now.c_lflag, session.settingsAtStart().c_lflag);
    EXPECT_EQ(now.c_iflag, session.settingsAtStart().c_iflag);
    // The terminal itself echoes a typed Ctrl+C as ^C.
    std::string screen = session.Screen();
    const size_t echo = screen.find("^C");
    if (GetParam().key && echo != std::string::npos) screen.erase(echo, 2);
    ExpectCutOffInHuge(screen);
}

// zkarc cancels the entry in hand on SIGINT, SIGTERM and SIGHUP alike, removes its temporary
// file and ends with 128 and the signal's number: 130 for SIGINT, 143 for SIGTERM.
TEST_P(InterruptedAtTheTerminal, ZkarcRemovesItsTemporaryFile) {
    const std::string archive = dir_ / "long.q";
    ASSERT_TRUE(test_support::WriteBytes(archive, LongRunArchive()));
    e2e::PtySession::Options options;
    options.program = test_support::Native(e2e::ZkarcFile());
    options.arguments = {"extract", "-v", test_support::Native(archive), "-d",
                         test_support::Native(app())};
    e2e::PtySession session(options);
    ASSERT_TRUE(session.WaitFor("FIRST.TXT\n"));
    e2e::Interrupt(session, GetParam());
    const int status = session.WaitForExit();
    EXPECT_EQ(status, e2e::EndedBySignal(GetParam().signal));
    if (GetParam().signal == SIGINT) {
        EXPECT_EQ(status, e2e::kZkarcInterrupted);
    } else if (GetParam().signal == SIGTERM) {
        EXPECT_EQ(status, e2e::kZkarcTerminated);
    }
    EXPECT_NE(session.Screen().find("zkarc: interrupted"), std::string::npos) << session.Screen();
    EXPECT_EQ(ReadText(InApp("FIRST.TXT")), "first, new\n");
    EXPECT_EQ(ReadText(InApp("HUGE.BIN")), kInstalled);
    EXPECT_EQ(ReadText(InApp("LAST.TXT")), kInstalled);
    ExpectNoTraces();
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedAtTheTerminal,
                         testing::Values(e2e::SignalCase{"CtrlC", "\x03", SIGINT},
                                         e2e::SignalCase{"Interrupt", nullptr, SIGINT},
                                         e2e::SignalCase{"Term", nullptr, SIGTERM},
                                         e2e::SignalCase{"Hangup", nullptr, SIGHUP}),
                         CaseName<e2e::SignalCase>);
#else
// ---- Win32: Ctrl-C through the console -------------------------------------------------------
//
// The test gives itself a console of its own, starts the program in it (with pipes for its
// standard handles) and sends Ctrl-C to every process of that console; the test's own handler
// passes it over. (Wine does not deliver Ctrl-Break through GenerateConsoleCtrlEvent.)

BOOL WINAPI PassOver(DWORD type) {
    return type == CTRL_C_EVENT ? TRUE : FALSE;
}

bool OwnConsole() {
    static const bool made = [] {
        ::FreeConsole();
        return ::AllocConsole() != 0 && ::SetConsoleCtrlHandler(PassOver, TRUE) != 0;
    }();
    return made;
}

// Waits until a staged file (~zk....new) in directory holds more than a MiB: HUGE.BIN is being
// written. false after a minute.
bool WaitForHugeStaged(const std::string& directory) {
    namespace fs = std::filesystem;
    for (int i = 0; i < 12000; ++i) {
        for (const fs::directory_entry& entry :
             fs::directory_iterator(test_support::Native(directory))) {
            const std::string name = entry.path().filename().string();
            std::error_code error;
            if (name.rfind("~zk", 0) == 0 && entry.path().extension() == ".new" &&
                fs::file_size(entry.path(), error) > (1u << 20)) {
                return true;
            }
        }
        ::Sleep(5);
    }
    return false;
}

TEST_F(Interrupted, CtrlCDuringTheExtractionRemovesTheTemporaryFiles) {
    ASSERT_TRUE(OwnConsole());
    test_support::ChildProcess child(Options(""));  // the answer is typed later
    ASSERT_TRUE(child.started());
    child.Type("y");
    ASSERT_TRUE(WaitForHugeStaged(app()));
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(child.Wait(), static_cast<int>(STATUS_CONTROL_C_EXIT));
    ExpectCutOffInHuge(child.output());
}

TEST_F(Interrupted, CtrlCDuringTheQuestionEndsTheProgram) {
    ASSERT_TRUE(OwnConsole());
    test_support::ChildProcess child(Options(""));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.ReadUntil("(Y/N)\n"));
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    EXPECT_EQ(child.Wait(), static_cast<int>(STATUS_CONTROL_C_EXIT));
    EXPECT_EQ(child.output(), kIntroduction);
    EXPECT_FALSE(test_support::Exists(InApp("FIRST.TXT")));
    EXPECT_EQ(ReadText(InApp("HUGE.BIN")), kInstalled);
    ExpectNoTraces();
}
#endif

}  // namespace
