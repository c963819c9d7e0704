// The update program ended abruptly: by a seam right after each of its changes on the disk in
// turn (both builds), and by SIGKILL at random moments (POSIX). After each end, a start that
// is answered N must leave the product exactly as it was before (or, once the run had
// committed, exactly the new version), with no stray file; a start answered Y must then leave
// exactly the new version.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "installation_fixture.h"
#include "support/child_process.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using archive_test::Bytes;
using archive_test::Entry;

constexpr int kCrashStatus = 86;  // tests/e2e/crash_main.cpp

// Every file (its bytes and last-write time) and directory below a directory.
struct Snapshot {
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, fs::file_time_type> times;
    std::vector<std::string> directories;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const std::string& systemDir) {
    Snapshot snapshot;
    const fs::path root(test_support::Native(systemDir));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).generic_string();
        if (entry.is_directory()) {
            snapshot.directories.push_back(relative);
        } else {
            snapshot.files[relative] = e2e::FileBytes(entry.path().string());
            snapshot.times[relative] = fs::last_write_time(entry.path());
        }
    }
    std::sort(snapshot.directories.begin(), snapshot.directories.end());
    return snapshot;
}

std::string Describe(const Snapshot& snapshot) {
    std::string text;
    for (const auto& [name, bytes] : snapshot.files) {
        text += name + " (" + std::to_string(bytes.size()) + " bytes)\n";
    }
    for (const std::string& name : snapshot.directories) text += name + "/\n";
    return text;
}

void SetCrashAfter(int changes) {
    const std::string value = std::to_string(changes);
#ifdef _WIN32
    ::SetEnvironmentVariableA("ZK_CRASH_AFTER", changes > 0 ? value.c_str() : nullptr);
#else
    if (changes > 0) {
        ::setenv("ZK_CRASH_AFTER", value.c_str(), 1);
    } else {
        ::unsetenv("ZK_CRASH_AFTER");
    }
#endif
}

class Crash : public e2e::Installation {
  protected:
    void TearDown() override { SetCrashAfter(0); }

    // The program made once, kept beside the installation; the installed product with files
    // of an earlier version (dated 2001) from installed.
    void Prepare(const std::vector<ArchiveWriterEntry>& entries,
                 const std::vector<ArchiveWriterEntry>& installed) {
        program_ = dir_ / "program";
        ASSERT_TRUE(e2e::MakeUpdateProgram(archive_test::MakeArchive(entries), program_, true));
        installed_ = installed;
        Reset();
    }

    // The installation as before the first run, whatever the runs left in it.
    void Reset() {
        fs::remove_all(test_support::Native(app()));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(app()));
        ASSERT_TRUE(e2e::CopyFileBytes(program_, Program()));
#ifndef _WIN32
        ::chmod(test_support::Native(Program()).c_str(), 0755);
#endif
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp("TAMBERLY.EXE")));
        // One date for every file, the same at each reset.
        const fs::file_time_type time = installedTime_;
        fs::last_write_time(test_support::Native(Program()), time);
        fs::last_write_time(test_support::Native(InApp("TAMBERLY.EXE")), time);
        for (const ArchiveWriterEntry& file : installed_) {
            const std::string path = InApp(file.name);
            const size_t slash = path.rfind('\\');
            ASSERT_TRUE(fs::create_directories(test_support::Native(path.substr(0, slash))) ||
                        fs::is_directory(test_support::Native(path.substr(0, slash))));
            ASSERT_TRUE(test_support::WriteBytes(path, file.data));
            fs::last_write_time(test_support::Native(path), time);
        }
        fs::remove_all(test_support::Native(temp()));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(temp()));
    }

    // Runs the program answering answer, a fresh temporary directory each time (a killed run
    // leaves its staged archive in its own).
    test_support::ProcessResult RunFresh(const std::string& answer) {
        const std::string tempDir = dir_ / ("tmp" + std::to_string(++runs_));
        EXPECT_TRUE(test_support::MakeDirectoryOnDisk(tempDir));
        return Run(answer, tempDir);
    }

    // After an abrupt end: a start answered N leaves the product as before or, once the run
    // had committed, as the new version; a start answered Y then leaves the new version.
    // Answers whether the first was the new version.
    bool ExpectRecovered(const Snapshot& before, const Snapshot& after, const std::string& when) {
        const test_support::ProcessResult no = RunFresh("n");
        EXPECT_EQ(no.exitCode, e2e::kExitSuccess) << when << "\n" << no.output;
        const Snapshot recovered = Take(app());
        const bool committed = recovered == after;
        EXPECT_TRUE(recovered == before || committed)
            << when << ": neither the old nor the new version:\n"
            << Describe(recovered) << no.output;
        if (!committed && no.output.find(e2e::kRolledBack) == std::string::npos) {
            // Killed before its journal was written: nothing to undo, nothing said.
            EXPECT_EQ(no.output, std::string(e2e::kIntroduction)) << when;
        }
        const test_support::ProcessResult yes = RunFresh("y");
        EXPECT_EQ(yes.exitCode, e2e::kExitSuccess) << when << "\n" << yes.output;
        EXPECT_TRUE(Take(app()) == after) << when << ":\n" << Describe(Take(app()));
        return committed;
    }

    std::string program_;
    std::vector<ArchiveWriterEntry> installed_;
    const fs::file_time_type installedTime_ =
        fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20);
    int runs_ = 0;
};

// A few files over an installed product: two replace installed files, one goes into a new
// subdirectory, one is new beside the product.
std::vector<ArchiveWriterEntry> SmallUpdate() {
    return {Entry("ONE.DAT", test_support::PatternBytes(3000, 1)),
            Entry("NEWDIR\\INNER\\TWO.DAT", test_support::PatternBytes(5000, 2)),
            Entry("THREE.DAT", Bytes("three, new\n")), Entry("FOUR.TXT", Bytes("four, new\n"))};
}

std::vector<ArchiveWriterEntry> SmallInstalled() {
    return {Entry("ONE.DAT", Bytes("one, installed\n")),
            Entry("THREE.DAT", Bytes("three, installed\n")),
            Entry("KEEP\\OTHER.TXT", Bytes("not in the update\n"))};
}

// The seam ends the run after its 1st, 2nd, ... change on the disk, until a run gets to its
// end: every one is undone (or, past the commit, completed) by the next start.
TEST_F(Crash, AtEveryChangeOnTheDisk) {
    Prepare(SmallUpdate(), SmallInstalled());
    if (HasFatalFailure()) return;
    const Snapshot before = Take(app());
    ASSERT_EQ(RunFresh("y").exitCode, e2e::kExitSuccess);
    const Snapshot after = Take(app());
    ASSERT_FALSE(after == before);
    for (const ArchiveWriterEntry& entry : SmallUpdate()) {
        EXPECT_EQ(e2e::FileBytes(InApp(entry.name)), entry.data) << entry.name;
    }

    int crashes = 0;
    int firstCommitted = 0;
    for (int n = 1; n < 500; ++n) {
        Reset();
        if (HasFatalFailure()) return;
        SetCrashAfter(n);
        const test_support::ProcessResult crashed = RunFresh("y");
        SetCrashAfter(0);
        if (crashed.exitCode == e2e::kExitSuccess) break;  // the run had fewer changes than n
        ASSERT_EQ(crashed.exitCode, kCrashStatus) << "after change " << n << crashed.output;
        ++crashes;
        const bool committed = ExpectRecovered(before, after, "after change " + std::to_string(n));
        // Once the run committed, a later end leaves the new version too.
        if (committed && firstCommitted == 0) firstCommitted = n;
        if (firstCommitted != 0) {
            EXPECT_TRUE(committed) << "after change " << n;
        }
        if (HasFailure()) return;
    }
    // The run makes its journal, a directory, a staged file per entry, backups, renames and
    // flushes: far more than a handful of changes, and some of them before the commit.
    EXPECT_GT(crashes, 15);
    EXPECT_GT(firstCommitted, 10);
}

// A rename of the commit fails (THREE.DAT's, as it goes aside), and so does the undo's restore
// of ONE.DAT, replaced before it: the program says which file is not as it was, never that
// nothing changed, and keeps its journal; the next start finishes the undo.
TEST_F(Crash, AFailedUndoIsToldAndFinishedByTheNextStart) {
    Prepare(SmallUpdate(), SmallInstalled());
    if (HasFatalFailure()) return;
    const Snapshot before = Take(app());
    test_support::ProcessResult failed;
    {
        // The renames: the journal to its name (1), ONE.DAT aside (2) and its staged file in
        // (3), TWO.DAT in (4), THREE.DAT aside (5, fails), then the undo's restore of ONE.DAT
        // (6, fails).
        const e2e::ScopedVariable renames("ZK_FAIL_RENAMES", "5,6");
        failed = RunFresh("y");
    }
    EXPECT_EQ(failed.exitCode, e2e::kExitExtractionFailed);
    EXPECT_EQ(failed.output.find(e2e::kNothingChanged), std::string::npos) << failed.output;
    const std::string tail =
        "THREE.DAT  ***** EXTRACT FAILED *****\n"
        "ONE.DAT  could not be restored: it is not as it was before the "
        "update.\n"
        "The update's journal was kept: the next run of this program "
        "finishes the undo.\n";
    ASSERT_GE(failed.output.size(), tail.size());
    EXPECT_EQ(failed.output.substr(failed.output.size() - tail.size()), tail) << failed.output;
    EXPECT_FALSE(Take(app()) == before);

    const test_support::ProcessResult next = RunFresh("n");
    EXPECT_EQ(next.exitCode, e2e::kExitSuccess) << next.output;
    EXPECT_NE(next.output.find(e2e::kRolledBack), std::string::npos) << next.output;
    EXPECT_TRUE(Take(app()) == before) << Describe(Take(app()));
}

#ifndef _WIN32
// A larger update (200 files in 10 directories, half of them installed) killed with SIGKILL
// at random moments of its run.
TEST_F(Crash, KilledAtRandomMoments) {
    std::vector<ArchiveWriterEntry> update;
    std::vector<ArchiveWriterEntry> installed;
    for (int i = 0; i < 200; ++i) {
        const std::string name = "D" + std::to_string(i % 10) + "\\F" + std::to_string(i) + ".DAT";
        update.push_back(Entry(name, test_support::PatternBytes(2000 + 97 * i, i)));
        if (i % 2 == 0) installed.push_back(Entry(name, Bytes("installed " + name + "\n")));
    }
    Prepare(update, installed);
    if (HasFatalFailure()) return;
    const Snapshot before = Take(app());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(RunFresh("y").exitCode, e2e::kExitSuccess);
    const auto length = std::chrono::steady_clock::now() - start;
    const Snapshot after = Take(app());

    std::mt19937 random(20261213);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(length).count());
    int killed = 0;
    for (int attempt = 0; attempt < 12; ++attempt) {
        Reset();
        if (HasFatalFailure()) return;
        const std::string tempDir = dir_ / ("kill" + std::to_string(attempt));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(tempDir));
        test_support::ChildProcess child(Options("", tempDir));
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.ReadUntil("(Y/N)\n"));
        child.Type("y");
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        child.Kill();
        const int status = child.Wait();
        ASSERT_TRUE(status == e2e::EndedBySignal(SIGKILL) || status == e2e::kExitSuccess) << status;
        killed += status != e2e::kExitSuccess;
        ExpectRecovered(before, after, "kill " + std::to_string(attempt));
        if (HasFailure()) return;
    }
    EXPECT_GT(killed, 0);
}
#endif

}  // namespace
