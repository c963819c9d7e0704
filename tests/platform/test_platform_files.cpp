// The platform layer's memory, file, directory and text operations, on the real file system
// of the build (POSIX, or Win32 under Wine).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/system_error.h"
#include "support/test_support.h"

#ifdef _WIN32
#include <windows.h>
#undef CharNext
#undef CharPrev
#undef ReplaceFile

#include "platform/win32/extended_path.h"
#else
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#endif

using test_support::TempDir;

namespace {

// The seam lambdas below capture nothing, so they record into these globals; each test that reads
// one clears it first.
std::vector<size_t> gAllocationSizes;
std::vector<platform::FileHandle> gFailedReads;

// Each test gets a fresh TempDir, and TearDown clears all three failure seams, so a seam set in
// one test cannot refuse operations in the next, even when an ASSERT returned early before the
// test reset it itself.
class PlatformFiles : public ::testing::Test {
  protected:
    void TearDown() override {
        platform::seams::failAllocation = nullptr;
        platform::seams::failRead = nullptr;
        platform::seams::failWrite = nullptr;
    }
    TempDir dir;
};

// ---- Memory ---------------------------------------------------------------------------------

TEST_F(PlatformFiles, BlocksAreUsableAndFailureSeamRefusesThem) {
    // Both blocks are filled to their full size (16384 bytes and 1 << 20 = 1048576 bytes) to show
    // that the whole requested length can be written, then each is freed through its own matching
    // call.
    void* buffer = platform::AllocateBuffer(16384);
    void* window = platform::AllocateWindow(1 << 20);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(window, nullptr);
    std::memset(buffer, 0xAB, 16384);
    std::memset(window, 0xCD, 1 << 20);
    platform::FreeBuffer(buffer);
    platform::FreeWindow(window);

    gAllocationSizes.clear();
    // Returning true refuses every allocation and records the size asked for; both allocation
    // kinds pass through this one seam, so the record reads 2048 then 4096 in call order.
    platform::seams::failAllocation = [](size_t size) {
        gAllocationSizes.push_back(size);
        return true;
    };
    EXPECT_EQ(platform::AllocateBuffer(2048), nullptr);
    EXPECT_EQ(platform::AllocateWindow(4096), nullptr);
    EXPECT_EQ(gAllocationSizes, (std::vector<size_t>{2048, 4096}));
}

// ---- Reading --------------------------------------------------------------------------------

TEST_F(PlatformFiles, ReadsInPiecesThenReportsEndOfFile) {
    // Five bytes: asking for 3 gives "hel", asking for 8 gives only the 2 that remain, and a
    // further read returns 0 at end of file rather than -1.
    ASSERT_TRUE(test_support::WriteBytes(dir / "V.Q", {'h', 'e', 'l', 'l', 'o'}));
    platform::FileHandle file = platform::OpenForReading((dir / "V.Q").c_str());
    ASSERT_NE(file, platform::kNoFile);
    char buffer[8] = {};
    EXPECT_EQ(platform::ReadFile(file, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "hel");
    EXPECT_EQ(platform::ReadFile(file, buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "lo");
    EXPECT_EQ(platform::ReadFile(file, buffer, 8), 0);
    platform::CloseFile(file);
}

// A directory's path is refused by OpenForReading just as a missing name is.
TEST_F(PlatformFiles, OpenFailsForMissingFileAndDirectory) {
    EXPECT_EQ(platform::OpenForReading((dir / "MISSING.Q").c_str()), platform::kNoFile);
    EXPECT_EQ(platform::OpenForReading(dir.path().c_str()), platform::kNoFile);
}

TEST_F(PlatformFiles, ReadWithoutFileOrThroughSeamFails) {
    char buffer[4];
    // With no file, ReadFile reports -1 without touching the buffer's contents.
    EXPECT_EQ(platform::ReadFile(platform::kNoFile, buffer, 4), -1);

    ASSERT_TRUE(test_support::WriteBytes(dir / "V.Q", {1, 2, 3, 4}));
    platform::FileHandle file = platform::OpenForReading((dir / "V.Q").c_str());
    ASSERT_NE(file, platform::kNoFile);
    gFailedReads.clear();
    // The seam receives the handle being read, so the record shows that the refused read was the
    // one on this file.
    platform::seams::failRead = [](platform::FileHandle f) {
        gFailedReads.push_back(f);
        return true;
    };
    EXPECT_EQ(platform::ReadFile(file, buffer, 4), -1);
    EXPECT_EQ(gFailedReads, std::vector<platform::FileHandle>{file});
    // Cleared here so the next read reaches the real file; the four bytes are still all there, at
    // the start.
    platform::seams::failRead = nullptr;
    EXPECT_EQ(platform::ReadFile(file, buffer, 4), 4);  // the seam did not consume anything
    platform::CloseFile(file);
}

// ---- Creating and writing -------------------------------------------------------------------

TEST_F(PlatformFiles, CreateNewFileWritesAndRefusesAnExistingName) {
    std::string path = dir / "OUT.BIN";
    platform::FileHandle file = platform::CreateNewFile(path.c_str());
    ASSERT_NE(file, platform::kNoFile);
    // 70000 patterned bytes are written in one call with a uint32_t count and must all be reported
    // written and read back unchanged.
    std::vector<uint8_t> data = test_support::PatternBytes(70000, 7);
    EXPECT_EQ(platform::WriteFile(file, data.data(), static_cast<uint32_t>(data.size())), 70000);
    EXPECT_TRUE(platform::SyncFile(file));
    platform::CloseFile(file);

    std::vector<uint8_t> back;
    ASSERT_TRUE(test_support::ReadBytes(path, back));
    EXPECT_EQ(back, data);

    // The second create on the same name fails rather than truncating, and the bytes already
    // written stay intact.
    EXPECT_EQ(platform::CreateNewFile(path.c_str()), platform::kNoFile);
    ASSERT_TRUE(test_support::ReadBytes(path, back));
    EXPECT_EQ(back, data) << "a refused create must leave the existing file alone";
}

TEST_F(PlatformFiles, WriteSeamFailsTheWrite) {
    platform::FileHandle file = platform::CreateNewFile((dir / "OUT.BIN").c_str());
    ASSERT_NE(file, platform::kNoFile);
    // The seam refuses only writes of exactly 3 bytes: "abc" fails with -1 and leaves nothing in
    // the file, while "ab" goes through, so the file holds just 'a', 'b'.
    platform::seams::failWrite = [](platform::FileHandle, uint32_t count) { return count == 3; };
    EXPECT_EQ(platform::WriteFile(file, "abc", 3), -1);
    EXPECT_EQ(platform::WriteFile(file, "ab", 2), 2);
    platform::CloseFile(file);
    std::vector<uint8_t> back;
    ASSERT_TRUE(test_support::ReadBytes(dir / "OUT.BIN", back));
    EXPECT_EQ(back, (std::vector<uint8_t>{'a', 'b'}));
}

#ifdef _WIN32
// While CreateNewFile's handle is open, another open of the file fails even when it offers to
// share both reading and writing.
TEST_F(PlatformFiles, CreatedFileIsNotShared) {
    platform::FileHandle file = platform::CreateNewFile((dir / "OUT.BIN").c_str());
    ASSERT_NE(file, platform::kNoFile);
    HANDLE other =
        CreateFileA((dir / "OUT.BIN").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    platform::CloseFile(file);
}

// An open for reading lets a second reader in but refuses an opener that asks for writing.
TEST_F(PlatformFiles, VolumeMayBeReadButNotWrittenByOthers) {
    ASSERT_TRUE(test_support::WriteBytes(dir / "V.Q", {1, 2, 3}));
    platform::FileHandle file = platform::OpenForReading((dir / "V.Q").c_str());
    ASSERT_NE(file, platform::kNoFile);
    platform::FileHandle reader = platform::OpenForReading((dir / "V.Q").c_str());
    EXPECT_NE(reader, platform::kNoFile);
    platform::CloseFile(reader);
    HANDLE writer =
        CreateFileA((dir / "V.Q").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    platform::CloseFile(file);
}
#else
// With the umask at 022 the created file must end up 0644; the umask is put back before the
// checks.
TEST_F(PlatformFiles, CreateNewFileHonoursTheUmaskAndNeverFollowsALink) {
    std::string path = dir / "OUT.BIN";
    const mode_t oldMask = umask(022);
    platform::FileHandle file = platform::CreateNewFile(path.c_str());
    ASSERT_NE(file, platform::kNoFile);
    umask(oldMask);
    platform::CloseFile(file);
    struct stat info;
    ASSERT_EQ(stat(test_support::Native(path).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // A link planted at the name, pointing to where an attacker wants a file.
    std::string target = dir / "TARGET";
    // CreateNewFile refuses a name that is a symbolic link, even one whose target does not exist,
    // and the target is not created through it.
    std::string link = dir / "LINK";
    ASSERT_EQ(symlink(test_support::Native(target).c_str(), test_support::Native(link).c_str()), 0);
    EXPECT_EQ(platform::CreateNewFile(link.c_str()), platform::kNoFile);
    EXPECT_FALSE(test_support::Exists(target));
}
#endif

// ---- Last-write time ------------------------------------------------------------------------

struct DosStamp {
    // Calendar fields; second is even in every stamp used, since the DOS time keeps seconds
    // divided by 2.
    int year, month, day, hour, minute, second;
};

// Packs year - 1980 into bits 9 to 15, month into 5 to 8 and day into 0 to 4; for 1995-08-24: 15
// << 9 = 7680, 8 << 5 = 256, plus 24, gives 7960.
uint16_t DosDate(const DosStamp& s) {
    return static_cast<uint16_t>((s.year - 1980) << 9 | s.month << 5 | s.day);
}
// Packs hour into bits 11 to 15, minute into 5 to 10 and second / 2 into 0 to 4; for 09:30:58:
// 18432 + 960 + 29 = 19421.
uint16_t DosTime(const DosStamp& s) {
    return static_cast<uint16_t>(s.hour << 11 | s.minute << 5 | s.second / 2);
}

class LastWriteTime : public PlatformFiles, public ::testing::WithParamInterface<DosStamp> {};

// Sets the stamp and reads the file's time back as local time through the system's own calls.
TEST_P(LastWriteTime, RoundTripsAsLocalTime) {
    // The stamp is set through the open handle and read back after the close, converted to local
    // time, so the comparison holds in whatever time zone the test runs.
    const DosStamp& stamp = GetParam();
    std::string path = dir / "STAMPED";
    platform::FileHandle file = platform::CreateNewFile(path.c_str());
    ASSERT_NE(file, platform::kNoFile);
    ASSERT_TRUE(platform::SetLastWriteTime(file, DosDate(stamp), DosTime(stamp)));
    platform::CloseFile(file);
#ifdef _WIN32
    // Win32 reads the stored file time, turns it into local time and then into DOS date and time,
    // and compares the packed values.
    HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME written, local;
    ASSERT_TRUE(GetFileTime(handle, nullptr, nullptr, &written));
    CloseHandle(handle);
    ASSERT_TRUE(FileTimeToLocalFileTime(&written, &local));
    WORD date = 0, time = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(&local, &date, &time));
    EXPECT_EQ(date, DosDate(stamp));
    EXPECT_EQ(time, DosTime(stamp));
#else
    // POSIX compares field by field; tm_year counts from 1900 and tm_mon from 0, hence the
    // offsets.
    struct stat info;
    ASSERT_EQ(stat(test_support::Native(path).c_str(), &info), 0);
    struct tm local;
    ASSERT_NE(localtime_r(&info.st_mtime, &local), nullptr);
    EXPECT_EQ(local.tm_year + 1900, stamp.year);
    EXPECT_EQ(local.tm_mon + 1, stamp.month);
    EXPECT_EQ(local.tm_mday, stamp.day);
    EXPECT_EQ(local.tm_hour, stamp.hour);
    EXPECT_EQ(local.tm_min, stamp.minute);
    EXPECT_EQ(local.tm_sec, stamp.second);
#endif
}

// The first day of the DOS range, a leap day, and the last day of a year, each with an even
// second.
INSTANTIATE_TEST_SUITE_P(Stamps, LastWriteTime,
                         ::testing::Values(DosStamp{1980, 1, 1, 0, 0, 0},
                                           DosStamp{1995, 8, 24, 9, 30, 58},
                                           DosStamp{2000, 2, 29, 23, 59, 58},
                                           DosStamp{2024, 12, 31, 12, 0, 2}));

// Each case breaks one field of a value that still fits its bits: year 15 is 1995, month 13 fits
// the 4-bit field, hour 24 fits 5 bits, minute 60 fits 6 bits, and a time of 30 holds 30 * 2 = 60
// seconds.
TEST_F(PlatformFiles, UnconvertibleDosStampsAreRefused) {
    struct Case {
        const char* what;
        uint16_t date, time;
    } cases[] = {
        {"month 0", static_cast<uint16_t>(15 << 9 | 0 << 5 | 1), 0},
        {"month 13", static_cast<uint16_t>(15 << 9 | 13 << 5 | 1), 0},
        {"day 0", static_cast<uint16_t>(15 << 9 | 1 << 5 | 0), 0},
        {"hour 24", static_cast<uint16_t>(15 << 9 | 1 << 5 | 1), static_cast<uint16_t>(24 << 11)},
        {"minute 60", static_cast<uint16_t>(15 << 9 | 1 << 5 | 1), static_cast<uint16_t>(60 << 5)},
        {"second 60", static_cast<uint16_t>(15 << 9 | 1 << 5 | 1), 30},
    };
    // One file serves every case; each call must report false.
    platform::FileHandle file = platform::CreateNewFile((dir / "STAMPED").c_str());
    ASSERT_NE(file, platform::kNoFile);
    for (const Case& c : cases) {
        EXPECT_FALSE(platform::SetLastWriteTime(file, c.date, c.time)) << c.what;
    }
    platform::CloseFile(file);
}

// ---- Names ------------------------------------------------------------------------------------

TEST_F(PlatformFiles, ReplaceFileOverwritesTheTarget) {
    // ReplaceFile moves NEW over the existing OLD, so OLD holds NEW's bytes and NEW is gone; a
    // second call fails because its source no longer exists.
    ASSERT_TRUE(test_support::WriteBytes(dir / "NEW", {1, 2, 3}));
    ASSERT_TRUE(test_support::WriteBytes(dir / "OLD", {9}));
    EXPECT_TRUE(platform::ReplaceFile((dir / "NEW").c_str(), (dir / "OLD").c_str()));
    std::vector<uint8_t> back;
    ASSERT_TRUE(test_support::ReadBytes(dir / "OLD", back));
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(test_support::Exists(dir / "NEW"));
    EXPECT_FALSE(platform::ReplaceFile((dir / "NEW").c_str(), (dir / "OLD").c_str()));
}

// The second removal of the same name reports false.
TEST_F(PlatformFiles, RemoveFileRemovesOnce) {
    ASSERT_TRUE(test_support::WriteBytes(dir / "GONE", {1}));
    EXPECT_TRUE(platform::RemoveFile((dir / "GONE").c_str()));
    EXPECT_FALSE(test_support::Exists(dir / "GONE"));
    EXPECT_FALSE(platform::RemoveFile((dir / "GONE").c_str()));
}

// A path whose parent is missing is reported Missing too, not as some other failure.
TEST_F(PlatformFiles, InspectTellsWhatIsThere) {
    ASSERT_TRUE(test_support::WriteBytes(dir / "FILE", {1}));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir / "SUB"));
    EXPECT_EQ(platform::Inspect((dir / "FILE").c_str()), platform::PathKind::File);
    EXPECT_EQ(platform::Inspect((dir / "SUB").c_str()), platform::PathKind::Directory);
    EXPECT_EQ(platform::Inspect((dir / "NONE").c_str()), platform::PathKind::Missing);
    EXPECT_EQ(platform::Inspect((dir / "NONE\\DEEPER").c_str()), platform::PathKind::Missing);
#ifndef _WIN32
    ASSERT_EQ(symlink(test_support::Native(dir / "SUB").c_str(),
                      test_support::Native(dir / "LINK").c_str()),
              0);
    // Inspect reports the link itself, while IsDirectory follows it to the directory it points at.
    EXPECT_EQ(platform::Inspect((dir / "LINK").c_str()), platform::PathKind::Link);
    EXPECT_TRUE(platform::IsDirectory((dir / "LINK").c_str())) << "IsDirectory follows links";
#endif
}

// The read-only mark is set through the attribute on Win32 and mode 0444 on POSIX; a missing name
// and a directory both report false.
TEST_F(PlatformFiles, IsReadOnlyFollowsTheAttribute) {
    std::string path = dir / "FILE";
    ASSERT_TRUE(test_support::WriteBytes(path, {1}));
    EXPECT_FALSE(platform::IsReadOnly(path.c_str()));
#ifdef _WIN32
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
#else
    ASSERT_EQ(chmod(test_support::Native(path).c_str(), 0444), 0);
#endif
    EXPECT_TRUE(platform::IsReadOnly(path.c_str()));
    EXPECT_FALSE(platform::IsReadOnly((dir / "NONE").c_str()));
    EXPECT_FALSE(platform::IsReadOnly(dir.path().c_str()));
}

// MakeDirectory makes one level at a time: a missing parent gives NotFound, and a name already
// taken by a directory or by a file gives AlreadyExists.
TEST_F(PlatformFiles, MakeDirectoryTellsWhatItFound) {
    using platform::MakeDirectoryResult;
    std::string sub = dir / "A";
    EXPECT_EQ(platform::MakeDirectory(sub.c_str()), MakeDirectoryResult::Made);
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(sub));
    // Backslashes on every build.
    EXPECT_EQ(platform::MakeDirectory((sub + "\\B").c_str()), MakeDirectoryResult::Made);
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(sub + "\\B"));
    EXPECT_EQ(platform::MakeDirectory(sub.c_str()), MakeDirectoryResult::AlreadyExists);
    EXPECT_EQ(platform::MakeDirectory((dir / "X\\Y").c_str()), MakeDirectoryResult::NotFound);
    ASSERT_TRUE(test_support::WriteBytes(dir / "FILE", {1}));
    EXPECT_EQ(platform::MakeDirectory((dir / "FILE").c_str()), MakeDirectoryResult::AlreadyExists);
    // The system's reason is kept for the message.
    EXPECT_NE(platform::LastSystemError(), 0);
#ifndef _WIN32
    // A name longer than the file system's limit for one component.
    EXPECT_EQ(platform::MakeDirectory((dir / std::string(300, 'N')).c_str()),
              MakeDirectoryResult::NameTooLong);
#endif

    // IsDirectory is false for a file and for a missing name.
    EXPECT_TRUE(platform::IsDirectory(sub.c_str()));
    EXPECT_FALSE(platform::IsDirectory((dir / "FILE").c_str()));
    EXPECT_FALSE(platform::IsDirectory((dir / "NONE").c_str()));
}

// ---- Paths longer than MAX_PATH --------------------------------------------------------------

// Every operation on a file whose path is longer than Win32's MAX_PATH (260), within the 511
// bytes of the archive layer's paths: the directories made, the file created, written, read,
// inspected, renamed and removed.
TEST_F(PlatformFiles, EveryFileOperationReachesAPathLongerThanMaxPath) {
    // Each pass adds 61 bytes (a backslash and 60 letters) and makes that level, since
    // MakeDirectory needs the parent to exist; a root of 40 bytes, for example, takes five levels
    // to reach 345.
    std::string deep = dir.path();
    for (char c = 'a'; deep.size() <= 320; ++c) {
        deep += "\\" + std::string(60, c);
        ASSERT_EQ(platform::MakeDirectory(deep.c_str()), platform::MakeDirectoryResult::Made)
            << deep.size();
    }
    ASSERT_GT(deep.size(), 320u);
    // The 12 bytes spare cover the "\F.BIN" and "\G.BIN" names added below, keeping every path
    // within 511 bytes.
    ASSERT_LT(deep.size() + 12, 512u);
    EXPECT_TRUE(platform::IsDirectory(deep.c_str()));
    EXPECT_EQ(platform::Inspect(deep.c_str()), platform::PathKind::Directory);
    EXPECT_EQ(platform::MakeDirectory(deep.c_str()), platform::MakeDirectoryResult::AlreadyExists);

    const std::string file = deep + "\\F.BIN";
    const std::string moved = deep + "\\G.BIN";
    const std::vector<uint8_t> data = test_support::PatternBytes(5000, 11);
    platform::FileHandle out = platform::CreateNewFile(file.c_str());
    ASSERT_NE(out, platform::kNoFile);
    EXPECT_EQ(platform::WriteFile(out, data.data(), 5000), 5000);
    EXPECT_TRUE(platform::SyncFile(out));
    platform::CloseFile(out);
    // Creating the same long name again is refused just as a short one is.
    EXPECT_EQ(platform::CreateNewFile(file.c_str()), platform::kNoFile);
    EXPECT_EQ(platform::Inspect(file.c_str()), platform::PathKind::File);
    EXPECT_FALSE(platform::IsReadOnly(file.c_str()));

    platform::FileHandle in = platform::OpenForReading(file.c_str());
    ASSERT_NE(in, platform::kNoFile);
    // Asking for 6000 bytes returns the 5000 present in one read.
    std::vector<uint8_t> back(6000);
    EXPECT_EQ(platform::ReadFile(in, back.data(), 6000), 5000);
    platform::CloseFile(in);
    back.resize(5000);
    EXPECT_EQ(back, data);

    // After the rename the old long name is Missing and the new one holds the same bytes.
    EXPECT_TRUE(platform::ReplaceFile(file.c_str(), moved.c_str()));
    EXPECT_EQ(platform::Inspect(file.c_str()), platform::PathKind::Missing);
    ASSERT_TRUE(test_support::ReadBytes(moved, back));
    EXPECT_EQ(back, data);
    EXPECT_TRUE(platform::RemoveFile(moved.c_str()));
    EXPECT_FALSE(test_support::Exists(moved));
}

// What cannot be reached fails with the system's reason, long path or not.
TEST_F(PlatformFiles, AFailureBelowALongPathLeavesTheSystemsReason) {
    // Two components of 200 and 100 bytes that do not exist put the path above 260; clearing the
    // error before each call means a nonzero value can only come from that call.
    const std::string missing = dir / (std::string(200, 'm') + "\\" + std::string(100, 'n'));
    platform::ClearSystemError();
    EXPECT_EQ(platform::OpenForReading((missing + "\\F").c_str()), platform::kNoFile);
    EXPECT_NE(platform::LastSystemError(), 0);
    platform::ClearSystemError();
    EXPECT_EQ(platform::CreateNewFile((missing + "\\F").c_str()), platform::kNoFile);
    EXPECT_NE(platform::LastSystemError(), 0);
    EXPECT_FALSE(platform::SystemErrorText(platform::LastSystemError()).empty());
}

#ifdef _WIN32
// The extended-length form: full, "." and ".." resolved, '/' turned into '\', trailing dots and
// spaces dropped as the API drops them, for paths above MAX_PATH (resolved by the platform layer
// itself) and below it (by the system).
TEST(ExtendedPath, IsTheFullPathAsTheApiWouldMakeIt) {
    const std::wstring a(150, L'a');
    const std::wstring b(150, L'b');
    struct Case {
        std::wstring given;
        std::wstring extended;
    };
    // The last two cases already start with a device or extended prefix and come back unchanged,
    // ".." included.
    const Case cases[] = {
        {L"C:\\x\\" + a + L"\\" + b, L"\\\\?\\C:\\x\\" + a + L"\\" + b},
        {L"C:/x/" + a + L"/./" + b + L"/../" + b, L"\\\\?\\C:\\x\\" + a + L"\\" + b},
        {L"C:\\x\\..\\..\\" + a + L"\\" + b, L"\\\\?\\C:\\" + a + L"\\" + b},
        {L"C:\\x.\\" + a + L"\\" + b + L". .", L"\\\\?\\C:\\x\\" + a + L"\\" + b},
        {L"C:\\x...\\" + a + L"\\" + b, L"\\\\?\\C:\\x...\\" + a + L"\\" + b},
        {L"\\\\server\\share\\" + a + L"\\..\\" + b, L"\\\\?\\UNC\\server\\share\\" + b},
        {L"\\\\server\\share\\" + a + L"\\" + b, L"\\\\?\\UNC\\server\\share\\" + a + L"\\" + b},
        {L"C:\\x\\y\\..\\z", L"\\\\?\\C:\\x\\z"},
        {L"\\\\server\\share\\x", L"\\\\?\\UNC\\server\\share\\x"},
        {L"\\\\?\\C:\\kept\\..\\as given", L"\\\\?\\C:\\kept\\..\\as given"},
        {L"\\\\.\\PIPE\\name", L"\\\\.\\PIPE\\name"},
    };
    // The wide path is narrowed one character at a time for the failure message, which is enough
    // for these ASCII-only paths.
    for (const Case& c : cases) {
        EXPECT_EQ(platform::win32::ExtendedPath(c.given), c.extended)
            << std::string(c.given.begin(), c.given.end());
    }
}

// A relative path is taken from the current directory, however long it is.
TEST(ExtendedPath, ARelativePathStartsAtTheCurrentDirectory) {
    // The test needs a current directory that fits in MAX_PATH; a trailing backslash is added so
    // that base and the relative name join into one path.
    wchar_t current[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, current);
    ASSERT_GT(length, 0u);
    ASSERT_LE(length, static_cast<DWORD>(MAX_PATH));
    std::wstring base(current, length);
    if (base.back() != L'\\') base.push_back(L'\\');
    const std::wstring relative(300, L'r');
    // "x\.." resolves away, leaving the 300-character name directly below the current directory.
    EXPECT_EQ(platform::win32::ExtendedPath(L"x\\..\\" + relative), L"\\\\?\\" + base + relative);
    EXPECT_EQ(platform::win32::ExtendedPath(L"sub\\short.txt"),
              L"\\\\?\\" + base + L"sub\\short.txt");
}
#endif

// ---- Text -------------------------------------------------------------------------------------

TEST(PlatformText, StepsOverPlainCharactersOneByOne) {
    // Plain bytes step one at a time; CharNext stops at the terminator and CharPrev at the start.
    const char* text = "A\\:.";
    EXPECT_EQ(platform::CharNext(text), text + 1);
    EXPECT_EQ(platform::CharNext(text + 3), text + 4);
    EXPECT_EQ(platform::CharNext(text + 4), text + 4) << "the terminator is never passed";
    EXPECT_EQ(platform::CharPrev(text, text + 4), text + 3);
    EXPECT_EQ(platform::CharPrev(text, text + 1), text);
    EXPECT_EQ(platform::CharPrev(text, text), text) << "never before the start";
}

#ifndef _WIN32
TEST(PlatformText, Utf8StepsWholeCharacters) {
    // a, e-acute (2 bytes), euro (3 bytes), G clef (4 bytes), b
    const char* text =
        "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"
        "b";
    // Byte offsets where each character starts: 1, then 1 + 2 = 3, 3 + 3 = 6, 6 + 4 = 10, then 11
    // at the terminator; the walk forward and back must land on each in turn.
    const int starts[] = {0, 1, 3, 6, 10, 11};
    const char* p = text;
    for (size_t i = 1; i < std::size(starts); ++i) {
        p = platform::CharNext(p);
        EXPECT_EQ(p - text, starts[i]) << "forward step " << i;
    }
    for (size_t i = std::size(starts) - 1; i > 0; --i) {
        p = platform::CharPrev(text, p);
        EXPECT_EQ(p - text, starts[i - 1]) << "backward step " << i;
    }
}

TEST(PlatformText, Utf8MalformedBytesNeverPassTheEnd) {
    struct Case {
        const char* text;
        int next;  // CharNext from the start
    } cases[] = {
        {"\x80"
         "a",
         1},  // a stray continuation byte
        {"\xE2\x82"
         "a",
         2},              // a truncated sequence stops before the plain byte
        {"\xE2", 1},      // a lead byte right before the terminator
        {"\xFF\x80", 1},  // a byte that starts nothing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::CharNext(c.text) - c.text, c.next) << c.text;
    }
    // Going back from the end crosses one stray continuation byte, to offset 2, not all the way to
    // the 'a'.
    const char* stray = "a\x80\x80";
    EXPECT_EQ(platform::CharPrev(stray, stray + 3), stray + 2);
}

// The system's iconv CP437 table is the reference for every byte from 0x80 to 0xFF; expected
// starts zeroed and iconv gets one byte less than its size, so it stays terminated.
TEST(PlatformText, OemCodePage437BecomesUtf8) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        char in[2] = {static_cast<char>(byte), 0};
        char expected[8] = {};
        char* inPtr = in;
        size_t inLeft = 1;
        char* outPtr = expected;
        size_t outLeft = sizeof expected - 1;
        ASSERT_NE(iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
        char got[8];
        ASSERT_TRUE(platform::OemToSystem(in, got, sizeof got));
        EXPECT_STREQ(got, expected) << "byte 0x" << std::hex << byte;
    }
    iconv_close(converter);

    char out[32];
    // Bytes below 0x80, control characters included, are copied unchanged.
    ASSERT_TRUE(platform::OemToSystem("A\x01~\x7F", out, sizeof out));
    EXPECT_STREQ(out, "A\x01~\x7F") << "bytes below 0x80 stay as they are";
}

TEST(PlatformText, OemConversionNeedsRoomForTheWholeText) {
    char out[8];
    // A size of 6 is exactly enough and 5 is refused; an empty text with size 0 is refused too,
    // having no room even for the terminator.
    EXPECT_TRUE(platform::OemToSystem("CAF\x82", out, 6));  // 3 + 2 bytes + terminator
    EXPECT_STREQ(out, "CAF\xC3\xA9");
    EXPECT_FALSE(platform::OemToSystem("CAF\x82", out, 5));
    EXPECT_FALSE(platform::OemToSystem("", out, 0));
}
#else
TEST(PlatformText, OemTextBecomesAnsi) {
    char out[8];
    // "CAFE" needs a fifth byte for the terminator, so a size of 4 is refused; the accented bytes
    // are checked only under code pages 437 and 1252.
    EXPECT_FALSE(platform::OemToSystem("CAFE", out, 4));
    ASSERT_TRUE(platform::OemToSystem("CAFE", out, 5));
    EXPECT_STREQ(out, "CAFE");
    if (GetOEMCP() != 437 || GetACP() != 1252) GTEST_SKIP() << "needs OEM 437 and ANSI 1252";
    ASSERT_TRUE(platform::OemToSystem("CAF\x82\x8E", out, sizeof out));
    EXPECT_STREQ(out, "CAF\xE9\xC4");
}
#endif

}  // namespace
