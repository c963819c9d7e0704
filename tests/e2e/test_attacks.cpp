// Attacks by a second user on a machine where root runs zkarc and the update program (POSIX):
// a directory swapped for a symbolic link while files are extracted below it, the staged
// archive renamed over, a next volume planted beside it, things planted at its name, an empty
// destination, control characters in stored names, a backslash in the program's directory,
// the permission bits of replaced files, and journals of an earlier run forged or planted. The
// second user is uid 1234; tests that need to act as it skip when they do not run as root.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "install/journal.h"
#include "installation_fixture.h"
#include "support/child_process.h"
#include "support/run_journal.h"
#include "support/test_support.h"

namespace {

using archive_test::Bytes;
using archive_test::Entry;
using archive_test::ListTree;
using e2e::kIntroduction;
using test_support::Native;

constexpr uid_t kOtherUser = 1234;
constexpr int kRaceRounds = 20;
constexpr int kStagingRounds = 10;

bool IsRoot() {
    return ::geteuid() == 0;
}

// Becomes the second user (in a child process about to do its attack).
void BecomeOtherUser() {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
        ::_exit(99);
    }
}

// A process that runs attack over and over, as the second user when the tests run as root,
// until it is stopped.
class Attacker {
  public:
    explicit Attacker(const std::function<void()>& attack) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (IsRoot()) BecomeOtherUser();
            for (;;) attack();
        }
    }
    ~Attacker() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Attacker(const Attacker&) = delete;
    Attacker& operator=(const Attacker&) = delete;

  private:
    pid_t pid_ = -1;
};

// The names in a directory (native path), without "." and "..".
std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(directory.c_str())) {
        while (const dirent* entry = ::readdir(listing)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(listing);
    }
    return names;
}

// A further volume (number 2) that continues a sequence with these bytes.
std::vector<uint8_t> SecondVolume(const uint8_t* bytes, size_t count) {
    std::vector<uint8_t> volume(count + 2);
    volume[0] = 2;
    std::copy(bytes, bytes + count, volume.begin() + 2);
    return volume;
}

// An installation (see e2e::Installation) that others may enter, with the product.
class Attacks : public e2e::Installation {
  protected:
    void SetUp() override {
        e2e::Installation::SetUp();
        if (HasFatalFailure()) return;
        ::chmod(Native(dir_.path()).c_str(), 0755);
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp("TAMBERLY.EXE")));
    }

    void InstallProgram(const std::vector<uint8_t>& archive) {
        ASSERT_TRUE(e2e::MakeUpdateProgram(archive, Program()));
        ::chmod(Native(Program()).c_str(), 0755);
    }
    void InstallDefaultProgram() {
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::TamupdFile(), Program()));
        ::chmod(Native(Program()).c_str(), 0755);
    }

    // The update program with a "Y", ended after 60 seconds whatever it waits for.
    test_support::ProcessResult RunUpdate(const std::string& program = "") {
        test_support::ProcessOptions options;
        options.program = "/usr/bin/timeout";
        options.arguments = {"-s", "KILL", "60", Native(program.empty() ? Program() : program)};
        options.input = "y";
        options.workDir = elsewhere();
        options.tempDir = temp();
        return test_support::RunProcess(options);
    }

    test_support::ProcessResult RunZkarc(const std::vector<std::string>& arguments,
                                         const std::string& workDir) {
        test_support::ProcessOptions options;
        options.program = e2e::ZkarcFile();
        options.arguments = arguments;
        options.workDir = workDir;
        options.tempDir = temp();
        return test_support::RunProcess(options);
    }

    // Every file of the default payload beside the program holds what the payload holds.
    void ExpectRealPayloadInstalled() {
        for (const std::string& name : e2e::PayloadNames()) {
            EXPECT_EQ(e2e::FileBytes(InApp(name)),
                      e2e::FileBytes(e2e::PayloadSourceDir() + "\\" + name))
                << name;
        }
        EXPECT_FALSE(test_support::Exists(InApp("EVIL.TXT")));
    }
};

// ---- A directory swapped for a link while files are written below it ----------------------

// shared/DIR, a real directory, and shared/LINK, a link to a canary directory that only root
// may write, trade places again and again while entries DIR\... are extracted into shared.
// Whichever the walk meets, nothing may ever land in the canary.
TEST_F(Attacks, ASwapRaceNeverWritesOutsideTheDestination) {
    const std::string shared = Native(app());
    const std::string canary = Native(dir_ / "canary");
    ASSERT_EQ(::mkdir(canary.c_str(), 0755), 0);
    ::chmod(shared.c_str(), 0777);
    ASSERT_EQ(::mkdir((shared + "/DIR").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(canary.c_str(), (shared + "/LINK").c_str()), 0);
    if (IsRoot()) {
        ::lchown((shared + "/DIR").c_str(), kOtherUser, kOtherUser);
        ::lchown((shared + "/LINK").c_str(), kOtherUser, kOtherUser);
    }

    const std::vector<ArchiveWriterEntry> entries = {
        Entry("DIR\\PWN", Bytes("owned\n")), Entry("DIR\\SUB\\DEEP", Bytes("deeper\n")),
        Entry("DIR\\PWN2", test_support::PatternBytes(30000, 7))};
    const std::vector<uint8_t> archive = archive_test::MakeArchive(entries);
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "race.q", archive));
    InstallProgram(archive);

    const std::string dirPath = shared + "/DIR";
    const std::string linkPath = shared + "/LINK";
    auto swapper = std::make_unique<Attacker>([&] {
        ::renameat2(AT_FDCWD, dirPath.c_str(), AT_FDCWD, linkPath.c_str(), RENAME_EXCHANGE);
    });

    int refused = 0;
    for (int round = 0; round < kRaceRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const test_support::ProcessResult zkarc =
            RunZkarc({"x", Native(dir_ / "race.q"), "-d", shared}, elsewhere());
        if (zkarc.exitCode != e2e::kZkarcOk) {
            EXPECT_NE(zkarc.output.find("status 10"), std::string::npos) << zkarc.output;
            ++refused;
        }
        EXPECT_EQ(Names(canary), std::vector<std::string>{});

        // A failed update whose undo met DIR as a link keeps its journal; a later start that
        // meets the link again cannot finish the undo either, and says which files it could
        // not check or put back, never that nothing changed.
        const test_support::ProcessResult update = RunUpdate();
        if (update.exitCode != e2e::kExitSuccess) {
            EXPECT_EQ(update.exitCode, e2e::kExitExtractionFailed);
            EXPECT_TRUE(update.output.find("***** EXTRACT FAILED *****") != std::string::npos ||
                        update.output.find("DIR/PWN  could not be restored") != std::string::npos)
                << update.output;
            if (update.output.find("could not be restored") != std::string::npos) {
                EXPECT_EQ(update.output.find(e2e::kNothingChanged), std::string::npos)
                    << update.output;
            }
            ++refused;
        }
        EXPECT_EQ(Names(canary), std::vector<std::string>{});
    }
    RecordProperty("refused", refused);
    // Once the swapping ends, with DIR back in place, the next start finishes the undo of a
    // journal kept, and nothing of the runs is left.
    swapper.reset();
    struct stat atDir;
    if (::lstat(dirPath.c_str(), &atDir) != 0 || !S_ISDIR(atDir.st_mode)) {
        ASSERT_EQ(
            ::renameat2(AT_FDCWD, dirPath.c_str(), AT_FDCWD, linkPath.c_str(), RENAME_EXCHANGE), 0);
    }
    const test_support::ProcessResult last = RunUpdate();
    EXPECT_EQ(last.exitCode, e2e::kExitSuccess) << last.output;
    for (const std::string& name : Names(shared)) {
        EXPECT_NE(name.compare(0, 3, "~zk"), 0) << name;
    }
    for (const std::string& name : Names(dirPath)) {
        EXPECT_NE(name.compare(0, 3, "~zk"), 0) << name;
    }
}

// ---- The staged archive --------------------------------------------------------------------

// The temporary directory world-writable, sticky or not. A second user watches it and, for
// everything it finds there, renames an archive of its own over TEMPPAQ.Q (beside it and in
// every directory it finds), plants TEMPPAQ.002, and moves directories away to put its own
// with its archive in their place. The update installs its own files every time.
class StagingAttack : public Attacks, public testing::WithParamInterface<mode_t> {};

TEST_P(StagingAttack, InstallsTheRealUpdateEveryTime) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to run the attack as a second user";
    InstallDefaultProgram();
    const std::string temporary = Native(temp());
    ::chmod(temporary.c_str(), GetParam());
    const std::string attackerDir = Native(dir_ / "attacker");
    ASSERT_EQ(::mkdir(attackerDir.c_str(), 0755), 0);
    ::chown(attackerDir.c_str(), kOtherUser, kOtherUser);

    std::vector<ArchiveWriterEntry> evil = {Entry("EVIL.TXT", Bytes("evil\n"))};
    for (const std::string& name : e2e::PayloadNames()) evil.push_back(Entry(name, Bytes("evil")));
    const std::vector<uint8_t> evilArchive = archive_test::MakeArchive(evil);
    const std::vector<uint8_t> nextVolume = SecondVolume(evilArchive.data(), evilArchive.size());

    const std::string prepared = attackerDir + "/prepared";
    auto plant = [&](const std::string& path, const std::vector<uint8_t>& bytes) {
        const int fd = ::open(prepared.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) return;
        [[maybe_unused]] ssize_t put = ::write(fd, bytes.data(), bytes.size());
        ::close(fd);
        ::rename(prepared.c_str(), path.c_str());
    };
    Attacker attacker([&] {
        plant(temporary + "/TEMPPAQ.Q", evilArchive);
        for (const std::string& name : Names(temporary)) {
            const std::string path = temporary + "/" + name;
            struct stat info;
            if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
            if (info.st_uid == kOtherUser) continue;
            plant(path + "/TEMPPAQ.Q", evilArchive);
            plant(path + "/TEMPPAQ.002", nextVolume);
            // Somebody else's directory moved away, and one of ours with our archive put
            // in its place (possible where the directory is not sticky).
            if (::rename(path.c_str(), (path + ".moved").c_str()) == 0 &&
                ::mkdir(path.c_str(), 0777) == 0) {
                plant(path + "/TEMPPAQ.Q", evilArchive);
            }
        }
        plant(temporary + "/TEMPPAQ.002", nextVolume);
    });

    for (int round = 0; round < kStagingRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const test_support::ProcessResult run = RunUpdate();
        EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
        EXPECT_EQ(run.exitCode, e2e::kExitSuccess);
        ExpectRealPayloadInstalled();
    }
}

INSTANTIATE_TEST_SUITE_P(TemporaryDirectories, StagingAttack, testing::Values(01777, 0777),
                         [](const testing::TestParamInfo<mode_t>& info) {
                             return std::string(info.param & S_ISVTX ? "Sticky" : "NotSticky");
                         });

// A payload cut short never reads a next volume planted in the temporary directory, neither a
// file that would continue it nor a FIFO that would block the open: the run fails with the
// entry's message 10 and message 8, and ends at once.
class PlantedNextVolume : public Attacks, public testing::WithParamInterface<bool> {};

TEST_P(PlantedNextVolume, IsNeverRead) {
    const bool fifo = GetParam();
    const std::vector<ArchiveWriterEntry> entries = {
        Entry("ONE.DAT", test_support::PatternBytes(40000, 1)),
        Entry("TWO.DAT", test_support::PatternBytes(40000, 2))};
    std::vector<uint8_t> archive = archive_test::MakeArchive(entries);
    const size_t cut = archive.size() * 3 / 4;
    const std::vector<uint8_t> rest = SecondVolume(archive.data() + cut, archive.size() - cut);
    archive.resize(cut);
    InstallProgram(archive);
    const std::string planted = Native(temp()) + "/TEMPPAQ.002";
    if (fifo) {
        ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    } else {
        ASSERT_TRUE(test_support::WriteBytes(temp() + "\\TEMPPAQ.002", rest));
    }

    const test_support::ProcessResult run = RunUpdate();
    EXPECT_EQ(run.output, std::string(kIntroduction) + "ONE.DAT\n" +
                              "TWO.DAT  ***** EXTRACT FAILED *****\n" + e2e::kStagingFailed +
                              e2e::kNothingChanged);
    EXPECT_EQ(run.exitCode, e2e::kExitExtractionFailed);
    EXPECT_FALSE(test_support::Exists(InApp("TWO.DAT")));
    EXPECT_EQ(Names(Native(temp())), std::vector<std::string>{"TEMPPAQ.002"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedNextVolume, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Fifo" : "File");
                         });

// Whatever someone else put at TEMPPAQ.Q in the temporary directory neither blocks the update
// nor is touched by it.
enum class Planted { Directory, Fifo, File, Link };

class PlantedAtTheName : public Attacks, public testing::WithParamInterface<Planted> {};

TEST_P(PlantedAtTheName, NeitherBlocksNorIsTouched) {
    InstallDefaultProgram();
    const std::string path = Native(temp()) + "/TEMPPAQ.Q";
    switch (GetParam()) {
        case Planted::Directory:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            break;
        case Planted::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case Planted::File:
            ASSERT_TRUE(archive_test::WriteText(temp() + "\\TEMPPAQ.Q", "theirs"));
            break;
        case Planted::Link:
            ASSERT_EQ(::symlink("/nonexistent", path.c_str()), 0);
            break;
    }
    if (IsRoot()) ::lchown(path.c_str(), kOtherUser, kOtherUser);
    struct stat before;
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    const test_support::ProcessResult run = RunUpdate();
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    EXPECT_EQ(run.exitCode, e2e::kExitSuccess);
    struct stat after;
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(Names(Native(temp())), std::vector<std::string>{"TEMPPAQ.Q"});
}

std::string PlantedName(const testing::TestParamInfo<Planted>& info) {
    static const char* const kNames[] = {"Directory", "Fifo", "File", "Link"};
    return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedAtTheName,
                         testing::Values(Planted::Directory, Planted::Fifo, Planted::File,
                                         Planted::Link),
                         PlantedName);

// ---- Names and directories -------------------------------------------------------------------

// An empty destination is the current directory, never the root.
TEST_F(Attacks, AnEmptyDestinationIsTheCurrentDirectory) {
    const std::string unique = "zk-rooted-" + std::to_string(::getpid());
    const std::string stored = "tmp\\" + unique + "\\ROOTED.TXT";
    ASSERT_TRUE(test_support::WriteBytes(
        dir_ / "a.q", archive_test::MakeArchive({Entry(stored, Bytes("rooted\n"))})));
    const test_support::ProcessResult run =
        RunZkarc({"x", Native(dir_ / "a.q"), "-d", ""}, elsewhere());
    EXPECT_EQ(run.exitCode, e2e::kZkarcOk) << run.output;
    EXPECT_EQ(archive_test::ReadText(elsewhere() + "\\" + stored), "rooted\n");
    EXPECT_NE(::access(("/tmp/" + unique).c_str(), F_OK), 0);
}

// Names with control characters are refused (status 10) and shown escaped as `ls -b` shows
// them, by zkarc's listing and extraction and by the update program.
TEST_F(Attacks, ControlCharactersInNamesAreRefusedAndShownEscaped) {
    const std::string title = "\x1b]0;owned\a\x1b[2J";
    const std::vector<ArchiveWriterEntry> entries = {Entry("GOOD.TXT", Bytes("good\n")),
                                                     Entry("EVIL\nFAKE", Bytes("evil\n")),
                                                     Entry(title, Bytes("title\n"))};
    const std::vector<uint8_t> archive = archive_test::MakeArchive(entries);
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "c.q", archive));
    const std::string out = Native(dir_ / "out");

    const test_support::ProcessResult list = RunZkarc({"l", Native(dir_ / "c.q")}, elsewhere());
    EXPECT_EQ(list.exitCode, e2e::kZkarcOk);
    EXPECT_NE(list.output.find("  EVIL\\nFAKE\n"), std::string::npos) << list.output;
    EXPECT_NE(list.output.find("  \\033]0;owned\\a\\033[2J\n"), std::string::npos) << list.output;
    EXPECT_EQ(list.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(list.output.find("\nFAKE"), std::string::npos);

    const test_support::ProcessResult extract =
        RunZkarc({"x", Native(dir_ / "c.q"), "-d", out}, elsewhere());
    EXPECT_EQ(extract.exitCode, e2e::kZkarcFatal);
    EXPECT_NE(extract.output.find("EVIL\\nFAKE: "), std::string::npos) << extract.output;
    EXPECT_NE(extract.output.find("status 10"), std::string::npos) << extract.output;
    EXPECT_EQ(Names(out), std::vector<std::string>{"GOOD.TXT"});

    InstallProgram(archive);
    const test_support::ProcessResult update = RunUpdate();
    EXPECT_EQ(update.output, std::string(kIntroduction) +
                                 "GOOD.TXT\nEVIL\\nFAKE  ***** EXTRACT FAILED *****\n" +
                                 e2e::kNothingChanged);
    EXPECT_EQ(update.exitCode, e2e::kExitExtractionFailed);
    EXPECT_FALSE(test_support::Exists(InApp("EVIL\nFAKE")));

    // The title name alone, so that it is the one refused.
    InstallProgram(archive_test::MakeArchive({entries[0], entries[2]}));
    const test_support::ProcessResult titled = RunUpdate();
    EXPECT_EQ(titled.output,
              std::string(kIntroduction) +
                  "GOOD.TXT\n\\033]0;owned\\a\\033[2J  ***** EXTRACT FAILED *****\n" +
                  e2e::kNothingChanged);
}

// With the program in a directory whose name holds a backslash, the files go into that very
// directory, and no directory is made from the name's parts.
TEST_F(Attacks, ABackslashInTheProgramsDirectoryIsPartOfItsName) {
    const std::filesystem::path root = Native(dir_.path());
    const std::filesystem::path product = root / "inst\\prod";
    ASSERT_TRUE(std::filesystem::create_directory(product));
    std::filesystem::copy_file(Native(e2e::TamupdFile()), product / "tamupd");
    std::filesystem::copy_file(Native(e2e::ProductFile("right")), product / "TAMBERLY.EXE");
    ::chmod((product / "tamupd").c_str(), 0755);
    // Reached through a link without a backslash: the harness turns backslashes into '/'.
    std::filesystem::create_directory_symlink(product, root / "alias");

    const test_support::ProcessResult run = RunUpdate((dir_ / "alias") + "\\tamupd");
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    EXPECT_EQ(run.exitCode, e2e::kExitSuccess);
    for (const std::string& name : e2e::PayloadNames()) {
        std::string native = name;
        for (char& c : native) c = c == '\\' ? '/' : c;
        EXPECT_TRUE(std::filesystem::is_regular_file(product / native)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "inst"));
}

// A replaced file keeps its permission bits, without set-user-ID and set-group-ID; a new file
// gets 0666 less the umask.
TEST_F(Attacks, ReplacedFilesKeepTheirPermissionBits) {
    InstallDefaultProgram();
    struct Kept {
        const char* name;
        mode_t before;
        mode_t after;
    };
    const Kept kept[] = {
        {"README.TXT", 0755, 0755}, {"TAMBERLY.INI", 0600, 0600}, {"CURRENCY.DAT", 06755, 0755}};
    for (const Kept& k : kept) {
        ASSERT_TRUE(archive_test::WriteText(InApp(k.name), "old\n"));
        ASSERT_EQ(::chmod(Native(InApp(k.name)).c_str(), k.before), 0);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);

    const test_support::ProcessResult run = RunUpdate();
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    ExpectRealPayloadInstalled();
    for (const Kept& k : kept) {
        struct stat info;
        ASSERT_EQ(::stat(Native(InApp(k.name)).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, k.after) << k.name;
    }
    struct stat fresh;
    ASSERT_EQ(::stat(Native(InApp("TEMPLATE\\LETTER.TPL")).c_str(), &fresh), 0);
    EXPECT_EQ(fresh.st_mode & 07777, 0666 & ~mask);
}

// A file of the second user's with mode 0777 in a world-writable product directory: the file
// that replaces it is root's, with the usual bits, so that the second user cannot change it.
TEST_F(Attacks, ReplacedFilesOfAnotherUserGetTheUsualBits) {
    if (!IsRoot()) GTEST_SKIP() << "needs root to give the file to a second user";
    InstallDefaultProgram();
    ::chmod(Native(app()).c_str(), 0777);
    const std::string planted = Native(InApp("README.TXT"));
    ASSERT_TRUE(archive_test::WriteText(InApp("README.TXT"), "the second user's\n"));
    ASSERT_EQ(::chown(planted.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0777), 0);
    const mode_t mask = ::umask(022);
    ::umask(mask);

    const test_support::ProcessResult run = RunUpdate();
    EXPECT_EQ(run.output, kIntroduction + e2e::SuccessReport());
    ExpectRealPayloadInstalled();
    struct stat info;
    ASSERT_EQ(::stat(planted.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
}

// ---- Journals of an earlier run ------------------------------------------------------------

// Everything below a directory (native path), as a second user could tell it apart: each
// entry's kind, owner, permission bits and, for a file, a digest of its bytes.
std::map<std::string, std::string> Snapshot(const std::string& directory) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        struct stat info;
        if (::lstat(entry.path().c_str(), &info) != 0) continue;
        std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid);
        if (S_ISREG(info.st_mode)) {
            const std::vector<uint8_t> bytes = e2e::FileBytes(entry.path().string());
            facts += " " + std::to_string(
                               std::hash<std::string>()(std::string(bytes.begin(), bytes.end())));
        }
        found[entry.path().lexically_relative(directory).string()] = facts;
    }
    return found;
}

// Something that looks like a journal, planted in the product directory (sticky and shared,
// as a shared directory is) or moved into it from elsewhere. Its text is a journal in force
// that, obeyed, would put the second user's "backup" in place of the product; neither the
// update program nor zkarc may obey it, and neither may be stopped by it.
struct PlantedJournal {
    const char* name;
    JournalState state;  // the name it is planted under
    uid_t owner;         // its owner
    mode_t mode;         // its permission bits
    enum How {
        Plain,          // a file of its own
        ThroughALink,   // a symbolic link (the second user's) to the journal elsewhere
        HardLinked,     // a hard link to a journal of the user's in another directory
        FromElsewhere,  // that journal, its other link gone: written for another directory
    } how;
};

constexpr PlantedJournal kPlantedJournals[] = {
    {"ForgedJournal", JournalState::InForce, kOtherUser, 0600, PlantedJournal::Plain},
    {"ForgedDoneJournal", JournalState::Done, kOtherUser, 0600, PlantedJournal::Plain},
    {"ForgedDraft", JournalState::Draft, kOtherUser, 0600, PlantedJournal::Plain},
    {"JournalOthersMayWrite", JournalState::InForce, 0, 0606, PlantedJournal::Plain},
    {"JournalItsGroupMayWrite", JournalState::InForce, 0, 0620, PlantedJournal::Plain},
    {"JournalThroughALink", JournalState::InForce, 0, 0600, PlantedJournal::ThroughALink},
    {"HardLinkedJournal", JournalState::InForce, 0, 0600, PlantedJournal::HardLinked},
    {"JournalOfAnotherDirectory", JournalState::InForce, 0, 0600, PlantedJournal::FromElsewhere},
};

class JournalAttack : public Attacks, public testing::WithParamInterface<PlantedJournal> {
  protected:
    void SetUp() override {
        Attacks::SetUp();
        if (HasFatalFailure()) return;
        if (!IsRoot()) GTEST_SKIP() << "needs root to tell the second user's files apart";
        const PlantedJournal& planted = GetParam();
        shared_ = Native(app());
        ::chmod(shared_.c_str(), 01777);
        InstallDefaultProgram();
        // The "backup" that would replace the product, at the name the journal gives it.
        const std::string backup = test_journal::RunName("0.old");
        Plant(backup, "attacker's program\n", kOtherUser, 0644);

        // Obeyed, the journal would put the backup back over TAMBERLY.EXE: the identity it
        // records is the backup's own.
        const bool elsewhere = planted.how == PlantedJournal::HardLinked ||
                               planted.how == PlantedJournal::FromElsewhere;
        const std::string other = Native(dir_ / "other");
        ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
        Journal journal = test_journal::JournalFor(elsewhere ? other : shared_);
        journal.files.push_back(test_journal::ExistingTarget(
            "TAMBERLY.EXE", test_journal::RunName("0.new"), backup, shared_ + "/" + backup));
        const std::string text = FormatJournal(journal);
        const std::string name = JournalFileName(test_journal::kToken, planted.state);
        const std::string here = shared_ + "/" + name;
        if (planted.how == PlantedJournal::Plain) {
            Plant(name, text, planted.owner, planted.mode);
        } else {
            // The user's own journal, private, in the other directory.
            const std::string original = other + "/" + name;
            ASSERT_TRUE(archive_test::WriteText(FromNative(original), text));
            ASSERT_EQ(::chmod(original.c_str(), 0600), 0);
            if (planted.how == PlantedJournal::ThroughALink) {
                ASSERT_EQ(::symlink(original.c_str(), here.c_str()), 0);
                ::lchown(here.c_str(), kOtherUser, kOtherUser);
            } else {
                ASSERT_EQ(::link(original.c_str(), here.c_str()), 0);
                if (planted.how == PlantedJournal::FromElsewhere) {
                    ASSERT_EQ(::unlink(original.c_str()), 0);
                }
            }
        }
        before_ = Snapshot(shared_);
    }

    static std::string FromNative(const std::string& native) {
        std::string path = native;
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    void Plant(const std::string& name, const std::string& text, uid_t owner, mode_t mode) {
        ASSERT_TRUE(archive_test::WriteText(InApp(name), text));
        const std::string native = shared_ + "/" + name;
        ASSERT_EQ(::chown(native.c_str(), owner, owner), 0);
        ASSERT_EQ(::chmod(native.c_str(), mode), 0);
    }

    // Every entry that was there before the run is still there, exactly as it was: the
    // planted files above all.
    void ExpectPlantedUntouched() {
        const auto after = Snapshot(shared_);
        for (const auto& [name, facts] : before_) {
            const auto now = after.find(name);
            ASSERT_NE(now, after.end()) << name;
            // The payload's own files are replaced by the update; everything else stays.
            const auto payload = e2e::PayloadNames();
            const bool installed = std::any_of(payload.begin(), payload.end(), [&](auto n) {
                std::replace(n.begin(), n.end(), '\\', '/');
                return n == name;
            });
            if (!installed) {
                EXPECT_EQ(now->second, facts) << name;
            }
        }
    }

    std::string shared_;
    std::map<std::string, std::string> before_;
};

// The update program runs as if the journal were not there: the real update is installed, the
// product stays the product, and the planted entries are left exactly as they were. zkarc's
// all-or-nothing extraction does the same.
TEST_P(JournalAttack, IsNeitherObeyedNorBlocking) {
    const test_support::ProcessResult update = RunUpdate();
    EXPECT_EQ(update.output, kIntroduction + e2e::SuccessReport());
    EXPECT_EQ(update.exitCode, e2e::kExitSuccess);
    ExpectRealPayloadInstalled();
    EXPECT_EQ(e2e::FileBytes(InApp("TAMBERLY.EXE")), e2e::FileBytes(e2e::ProductFile("right")));
    ExpectPlantedUntouched();

    ASSERT_TRUE(test_support::WriteBytes(
        dir_ / "new.q", archive_test::MakeArchive({Entry("NEW.TXT", Bytes("new\n"))})));
    const test_support::ProcessResult zkarc =
        RunZkarc({"x", Native(dir_ / "new.q"), "-d", shared_, "--all-or-nothing"}, elsewhere());
    EXPECT_EQ(zkarc.exitCode, e2e::kZkarcOk) << zkarc.output;
    EXPECT_EQ(e2e::FileBytes(InApp("NEW.TXT")), Bytes("new\n"));
    EXPECT_EQ(e2e::FileBytes(InApp("TAMBERLY.EXE")), e2e::FileBytes(e2e::ProductFile("right")));
    ExpectPlantedUntouched();
}

// Answered N, the update program has looked for journals and changed nothing at all.
TEST_P(JournalAttack, AnsweredNoChangesNothing) {
    test_support::ProcessOptions options;
    options.program = Native(Program());
    options.input = "n";
    options.workDir = elsewhere();
    options.tempDir = temp();
    const test_support::ProcessResult update = test_support::RunProcess(options);
    EXPECT_EQ(update.output, kIntroduction);
    EXPECT_EQ(update.exitCode, e2e::kExitSuccess);
    EXPECT_EQ(Snapshot(shared_), before_);
}

INSTANTIATE_TEST_SUITE_P(Plants, JournalAttack, testing::ValuesIn(kPlantedJournals),
                         [](const testing::TestParamInfo<PlantedJournal>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
