// The input stream over real volume files: joining volumes, naming them, the notifications and
// their order, and every failure with the zeros that follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "codec/common/status.h"
#include "input/input_stream.h"
#include "support/test_support.h"

namespace {

using test_support::TempDir;

// ---- Recording the notifications ------------------------------------------------------------

struct Event {
    char kind;  // 'A' activity, 'S' status
    int32_t code;
    std::string text;  // activity text; for a status the referenced path, or "-" without data
    // The defaulted comparison covers all three fields, so whole recorded sequences can be checked
    // with a single EXPECT_EQ against an expected vector.
    bool operator==(const Event&) const = default;
};

// Lets gtest print events in failure messages: the kind letter, then the code, then the text in
// parentheses.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.kind << e.code << "(" << e.text << ")";
}

Event Act(int32_t code, const std::string& text) {
    return {'A', code, text};
}
// The default "-" is what RecordStatus records when a status comes with no data, so Stat(code)
// matches such a status.
Event Stat(int32_t code, const std::string& text = "-") {
    return {'S', code, text};
}

// The hooks are plain function pointers with no user data, so what they see goes into globals;
// SetUp clears them before every test.
std::vector<Event> gEvents;
// Counts the nonzero answers still to give; each retry question decrements it, and after it
// reaches zero every further question gets 0.
int gRetriesLeft = 0;            // nonzero answers still to give to status 21
std::string gAppearOnLastRetry;  // a file the hook creates before its last nonzero answer
std::vector<uint8_t> gAppearBytes;

// When data is non-null it is read as a pointer to a C string, the path in question. The hook
// answers 1 only to StatusRetryVolume while retries are left, and that answer makes the stream try
// the same path again. With gRetriesLeft 3 it answers 1 three times and writes the file just
// before the third answer, so the third retry opens it and no fourth question is asked.
int32_t RecordStatus(int32_t code, void* data) {
    gEvents.push_back(Stat(code, data ? *static_cast<const char* const*>(data) : "-"));
    if (code != StatusRetryVolume || gRetriesLeft == 0) return 0;
    // The file is written before the last nonzero answer is returned, so the retry that answer
    // triggers finds it on disk.
    if (--gRetriesLeft == 0 && !gAppearOnLastRetry.empty()) {
        EXPECT_TRUE(test_support::WriteBytes(gAppearOnLastRetry, gAppearBytes));
    }
    return 1;
}

void RecordActivity(int32_t code, const char* text) {
    gEvents.push_back(Act(code, text));
}

// Allocation sizes the failAllocation seam was asked for, in order. SetUp clears it and tests that
// install the seam compare it.
std::vector<size_t> gAllocationSizes;
// SetUp does not reset this; only SmallerBufferWhenMemoryIsShort sets it and reads it.
size_t gOnlyAllocation = 0;  // the one size that may be allocated; 0: none
int gReads = 0;
// The failRead seam counts reads in gReads, which SetUp resets, and fails the read whose count
// equals this number.
int gFailReadNumber = 0;  // the read (counted from 1) that fails

// Each bool adds 0 or 1, so the result is the number of activity events with this code.
size_t CountActivity(int32_t code) {
    size_t n = 0;
    for (const Event& e : gEvents) n += e.kind == 'A' && e.code == code;
    return n;
}

// ---- Fixture --------------------------------------------------------------------------------

class InputStreamTest : public ::testing::Test {
  protected:
    // Runs before each test. The hooks and seams are globals that outlive a test, so they are
    // reset here and the recording hooks are installed again.
    void SetUp() override {
        gEvents.clear();
        gRetriesLeft = 0;
        gAppearOnLastRetry.clear();
        gAppearBytes.clear();
        gAllocationSizes.clear();
        gReads = 0;
        StatusHook = RecordStatus;
        ActivityHook = RecordActivity;
    }
    // The stream is closed while the hooks are still installed, so its close notification lands in
    // gEvents harmlessly. The hooks and seams are cleared afterwards so later tests get the real
    // allocator and reads.
    void TearDown() override {
        StreamClose(in);
        StatusHook = nullptr;
        ActivityHook = nullptr;
        platform::seams::failAllocation = nullptr;
        platform::seams::failRead = nullptr;
    }

    // A further volume: its number, little-endian, then its part of the sequence.
    static std::vector<uint8_t> Further(uint16_t number, const std::vector<uint8_t>& part) {
        // Number 1000 gives the two bytes 0xE8, 0x03, followed by the part; a volume with an empty
        // part is just those two bytes.
        std::vector<uint8_t> bytes(part.size() + 2);
        bytes[0] = static_cast<uint8_t>(number & 0xFF);
        bytes[1] = static_cast<uint8_t>(number >> 8);
        std::copy(part.begin(), part.end(), bytes.begin() + 2);
        return bytes;
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(test_support::WriteBytes(dir / name, bytes)) << name;
    }
    // The stream gets the volume's full path inside the temporary directory. The outcome is read
    // afterwards with InputStatus.
    void Open(const std::string& name) { StreamOpen(in, (dir / name).c_str()); }
    // Takes bytes one at a time through NextByte. The vector always has count entries, because the
    // stream yields zeros past its end or after a failure.
    std::vector<uint8_t> Fetch(size_t count) {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes) b = NextByte(in);
        return bytes;
    }
    // After a failure: zeros only, and the stream tells nothing more.
    void ExpectOnlyZerosAndSilence() {
        size_t before = gEvents.size();
        // ASSERT stops at the first nonzero fetch and names its index. The event count must not
        // change over the 100 fetches.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(NextByte(in), 0) << "fetch " << i;
        EXPECT_EQ(gEvents.size(), before);
    }

    TempDir dir;
    InputStream in;
};

// ---- Joining volumes ------------------------------------------------------------------------

class VolumeSplit : public InputStreamTest,
                    public ::testing::WithParamInterface<std::vector<size_t>> {};

TEST_P(VolumeSplit, ReadsBackTheSameSequence) {
    // Each entry is the size of one volume's share of the sequence. ARC.Q holds the first share
    // raw; ARC.002, ARC.003 and so on each start with their two-byte number.
    const std::vector<size_t>& parts = GetParam();
    size_t total = 0;
    for (size_t p : parts) total += p;
    std::vector<uint8_t> data = test_support::PatternBytes(total, 12345);

    size_t offset = 0;
    for (size_t v = 0; v < parts.size(); ++v) {
        // Volume v's share is data[offset, offset + parts[v]), so concatenating all shares gives
        // data again. For {0, 500}, ARC.Q is empty and ARC.002 holds the header plus all 500
        // bytes.
        std::vector<uint8_t> part(data.begin() + offset, data.begin() + offset + parts[v]);
        offset += parts[v];
        if (v == 0) {
            Write("ARC.Q", part);
        } else {
            char name[16];
            // The file name is v + 1 in three digits, so the second volume (v = 1) is ARC.002.
            std::snprintf(name, sizeof name, "ARC.%03d", static_cast<int>(v + 1));
            Write(name, Further(static_cast<uint16_t>(v + 1), part));
        }
    }

    Open("ARC.Q");
    ASSERT_EQ(InputStatus(in), StatusOk);
    EXPECT_EQ(Fetch(total), data);
    EXPECT_EQ(InputStatus(in), StatusOk);
    // The sequence ends where the last volume ends: the next fetch looks for one more volume.
    EXPECT_EQ(NextByte(in), 0);
    // With no hook answer left, the missing next volume ends in StatusReadError rather than a
    // further retry.
    EXPECT_EQ(InputStatus(in), StatusReadError);
}

// The sizes sit at and next to 16384, the first buffer size tried, and include empty and one-byte
// volumes, so volume ends fall on, just before and just after block boundaries.
INSTANTIATE_TEST_SUITE_P(Splits, VolumeSplit,
                         ::testing::Values(std::vector<size_t>{1000}, std::vector<size_t>{0, 500},
                                           std::vector<size_t>{16384, 16385},
                                           std::vector<size_t>{16383, 1, 1},
                                           std::vector<size_t>{0, 1, 16384 + 7, 3, 40000},
                                           std::vector<size_t>{50000, 16382, 16383}));

// ---- Volume names ---------------------------------------------------------------------------

struct NamingCase {
    // first is the file opened, second and third are written as volumes 2 and 3, and fourth is the
    // name the stream must ask for next.
    const char* first;
    const char* second;
    const char* third;
    const char* fourth;
};

class VolumeNaming : public InputStreamTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(VolumeNaming, FollowsTheExtensionRule) {
    const NamingCase& c = GetParam();
    Write(c.first, {'1'});
    Write(c.second, Further(2, {'2'}));
    Write(c.third, Further(3, {'3'}));
    Open(c.first);
    EXPECT_EQ(Fetch(3), (std::vector<uint8_t>{'1', '2', '3'}));
    ASSERT_EQ(InputStatus(in), StatusOk);
    // Only the events of the fetch past volume 3 are kept. Those are the read, the close, the open
    // activity and then the retry question, so index 3 is the question carrying the fourth
    // volume's full path.
    gEvents.clear();
    EXPECT_EQ(NextByte(in), 0);
    ASSERT_GE(gEvents.size(), 4u);
    EXPECT_EQ(gEvents[3], Stat(StatusRetryVolume, dir / c.fourth));
}

// As the cases show, an empty extension gets .NNN appended, so "A." gives "A..002". Otherwise
// everything after the file name's first dot is replaced, so "A.TAR.Q" gives "A.002" and "A..002"
// gives "A.003".
INSTANTIATE_TEST_SUITE_P(Table, VolumeNaming,
                         ::testing::Values(NamingCase{"A.Q", "A.002", "A.003", "A.004"},
                                           NamingCase{"A", "A.002", "A.003", "A.004"},
                                           NamingCase{"A.", "A..002", "A.003", "A.004"},
                                           NamingCase{"A.TAR.Q", "A.002", "A.003", "A.004"}));

TEST_F(InputStreamTest, VolumeNumbersPastThreeDigitsGrow) {
    Write("A.Q", {'1'});
    Write("A.1000", Further(1000, {'x'}));
    Open("A.Q");
    // The counter is set after opening, so the next volume looked for is number 1000. Its name is
    // A.1000 and its header must say 1000.
    in.volumeNumber = 999;  // as if 998 further volumes had been read
    EXPECT_EQ(Fetch(2), (std::vector<uint8_t>{'1', 'x'}));
    EXPECT_EQ(InputStatus(in), StatusOk);
}

// ---- Notifications --------------------------------------------------------------------------

TEST_F(InputStreamTest, MissingFurtherVolumeAsksThenFailsWithSevenAfterThree) {
    Write("A.Q", test_support::PatternBytes(10, 1));
    Open("A.Q");
    // Ten bytes fit in one block, so opening and the first fetch give exactly one open and one
    // read activity.
    Fetch(10);
    EXPECT_EQ(gEvents,
              (std::vector<Event>{Act(ActivityOpenVolume, "A.Q"), Act(ActivityRead, "A.Q")}));
    gEvents.clear();

    EXPECT_EQ(NextByte(in), 0);
    EXPECT_EQ(InputStatus(in), StatusReadError);
    // Past the end, the stream first reads A.Q again, then closes it and announces A.002. It then
    // asks once whether to retry, and the hook answers 0, so it reports that it cannot open the
    // volume and then the read error.
    EXPECT_EQ(gEvents, (std::vector<Event>{
                           Act(ActivityRead, "A.Q"), Act(ActivityCloseVolume, "A.Q"),
                           Act(ActivityOpenVolume, "A.002"), Stat(StatusRetryVolume, dir / "A.002"),
                           Stat(StatusCannotOpenVolume, dir / "A.002"), Stat(StatusReadError)}));
    ExpectOnlyZerosAndSilence();

    gEvents.clear();
    StreamClose(in);
    // The close names A.002 even though it never opened, because the stream keeps the name of the
    // last volume it tried.
    EXPECT_EQ(gEvents, std::vector<Event>{Act(ActivityCloseVolume, "A.002")});
}

TEST_F(InputStreamTest, FirstBlockOfAFurtherVolumeIsReadWithoutActivity) {
    // A.002 carries 16484 bytes and needs two blocks, yet only one read activity names it: the
    // block read along with the open is not announced.
    std::vector<uint8_t> data = test_support::PatternBytes(5 + 16384 + 100, 2);
    Write("A.Q", {data.begin(), data.begin() + 5});
    Write("A.002", Further(2, {data.begin() + 5, data.end()}));
    Open("A.Q");
    EXPECT_EQ(Fetch(data.size()), data);
    EXPECT_EQ(gEvents,
              (std::vector<Event>{Act(ActivityOpenVolume, "A.Q"), Act(ActivityRead, "A.Q"),
                                  Act(ActivityRead, "A.Q"), Act(ActivityCloseVolume, "A.Q"),
                                  Act(ActivityOpenVolume, "A.002"), Act(ActivityRead, "A.002")}));
}

TEST_F(InputStreamTest, NamesWithASpaceAreReportedFromTheSpacedDirectory) {
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(dir / "MY DIR"));
    // The events name the volume from the spaced directory onward rather than by the full path,
    // matching FileNamePart of a path with a spaced directory. Status events still carry the full
    // path.
    Write("MY DIR\\A.Q", {'a', 'b'});
    Open("MY DIR\\A.Q");
    EXPECT_EQ(Fetch(3), (std::vector<uint8_t>{'a', 'b', 0}));
    EXPECT_EQ(gEvents,
              (std::vector<Event>{
                  Act(ActivityOpenVolume, "MY DIR\\A.Q"), Act(ActivityRead, "MY DIR\\A.Q"),
                  Act(ActivityRead, "MY DIR\\A.Q"), Act(ActivityCloseVolume, "MY DIR\\A.Q"),
                  Act(ActivityOpenVolume, "MY DIR\\A.002"),
                  Stat(StatusRetryVolume, dir / "MY DIR\\A.002"),
                  Stat(StatusCannotOpenVolume, dir / "MY DIR\\A.002"), Stat(StatusReadError)}));
}

TEST_F(InputStreamTest, MissingFirstVolumeGivesThreeAndCloseStillTellsFour) {
    // The first volume goes through the same announce, question and cannot-open sequence as a
    // further one, but no read-error status follows it.
    Open("NONE.Q");
    EXPECT_EQ(InputStatus(in), StatusCannotOpenVolume);
    EXPECT_EQ(gEvents, (std::vector<Event>{Act(ActivityOpenVolume, "NONE.Q"),
                                           Stat(StatusRetryVolume, dir / "NONE.Q"),
                                           Stat(StatusCannotOpenVolume, dir / "NONE.Q")}));
    ExpectOnlyZerosAndSilence();
    gEvents.clear();
    // The close is still announced under the missing volume's name.
    StreamClose(in);
    EXPECT_EQ(gEvents, std::vector<Event>{Act(ActivityCloseVolume, "NONE.Q")});
}

// ---- Retrying a missing volume --------------------------------------------------------------

struct RetryCase {
    int retries;
    // When false, A.Q exists and A.002 is the volume that is missing at first.
    bool firstVolume;  // the missing volume is the first one (else the second)
};

class RetryVolume : public InputStreamTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryVolume, TriesTheSamePathAgainUntilItAppears) {
    const RetryCase& c = GetParam();
    std::string missing = c.firstVolume ? "A.Q" : "A.002";
    if (!c.firstVolume) Write("A.Q", {'1'});
    gRetriesLeft = c.retries;
    gAppearOnLastRetry = dir / missing;
    gAppearBytes = c.firstVolume ? std::vector<uint8_t>{'1'} : Further(2, {'2'});

    Open("A.Q");
    std::vector<uint8_t> got = Fetch(c.firstVolume ? 1 : 2);
    EXPECT_EQ(got.back(), c.firstVolume ? '1' : '2');
    EXPECT_EQ(InputStatus(in), StatusOk);
    // Retries never announce the open again, so there is one open activity per volume.
    EXPECT_EQ(CountActivity(ActivityOpenVolume), c.firstVolume ? 1u : 2u);
    // The volume is announced once; then come the questions, one per try, and nothing else.
    auto announced = std::find(gEvents.begin(), gEvents.end(), Act(ActivityOpenVolume, missing));
    ASSERT_NE(announced, gEvents.end());
    // Guards the slice below: the announcement must be followed by at least one event per retry.
    ASSERT_GE(gEvents.end() - announced, c.retries + 1);
    EXPECT_EQ(std::vector<Event>(announced + 1, announced + 1 + c.retries),
              std::vector<Event>(c.retries, Stat(StatusRetryVolume, dir / missing)));
    // Every status event must be a retry question: a successful retry leaves no cannot-open or
    // error status.
    size_t questions = 0;
    for (const Event& e : gEvents) questions += e.kind == 'S';
    EXPECT_EQ(questions, static_cast<size_t>(c.retries));
}

INSTANTIATE_TEST_SUITE_P(Table, RetryVolume,
                         ::testing::Values(RetryCase{1, true}, RetryCase{3, true},
                                           RetryCase{1, false}, RetryCase{4, false}));

// ---- Further volumes that are not right -----------------------------------------------------

struct BadVolumeCase {
    const char* what;
    // The whole content of A.002; the second volume needs its two-byte number 2 and at least one
    // byte of data.
    std::vector<uint8_t> bytes;
    int32_t status;
};

class BadFurtherVolume : public InputStreamTest,
                         public ::testing::WithParamInterface<BadVolumeCase> {};

TEST_P(BadFurtherVolume, FailsAfterTheFirstVolume) {
    const BadVolumeCase& c = GetParam();
    Write("A.Q", {'1', '2'});
    Write("A.002", c.bytes);
    Open("A.Q");
    // Two bytes come from A.Q; the third fetch needs A.002, fails, and yields a zero.
    EXPECT_EQ(Fetch(3), (std::vector<uint8_t>{'1', '2', 0}));
    EXPECT_EQ(InputStatus(in), c.status);
    ASSERT_FALSE(gEvents.empty());
    EXPECT_EQ(gEvents.back(), Stat(c.status));
    // The file exists, so no retry question sits between the open activity and the failing status,
    // which carries no data.
    EXPECT_EQ(gEvents[gEvents.size() - 2], Act(ActivityOpenVolume, "A.002"));
    ExpectOnlyZerosAndSilence();
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadFurtherVolume,
    ::testing::Values(BadVolumeCase{"empty", {}, StatusReadError},
                      BadVolumeCase{"one byte", {0x02}, StatusReadError},
                      BadVolumeCase{"number only", {0x02, 0x00}, StatusReadError},
                      BadVolumeCase{"volume 3", {0x03, 0x00, 'x'}, StatusBadData},
                      BadVolumeCase{"volume 2 high byte", {0x02, 0x01, 'x'}, StatusBadData}));

TEST_F(InputStreamTest, WrongNumberOnALaterVolumeIsBadData) {
    Write("A.Q", {'1'});
    Write("A.002", Further(2, {'2'}));
    // A.003 claims number 2, so the check of the volume number applies to every further volume,
    // not only the second.
    Write("A.003", Further(2, {'3'}));
    Open("A.Q");
    EXPECT_EQ(Fetch(3), (std::vector<uint8_t>{'1', '2', 0}));
    EXPECT_EQ(InputStatus(in), StatusBadData);
}

// ---- Memory and read failures ---------------------------------------------------------------

TEST_F(InputStreamTest, SmallerBufferWhenMemoryIsShort) {
    std::vector<uint8_t> data = test_support::PatternBytes(20000, 3);
    Write("A.Q", data);
    gOnlyAllocation = 8192;
    // The seam returns true to fail an allocation, so only the 8192-byte request succeeds.
    platform::seams::failAllocation = [](size_t size) {
        gAllocationSizes.push_back(size);
        return size != gOnlyAllocation;
    };
    Open("A.Q");
    ASSERT_EQ(InputStatus(in), StatusOk);
    EXPECT_EQ(in.bufferSize, 8192);
    // Sizes step down by 2048 from 16384 until one is granted.
    EXPECT_EQ(gAllocationSizes, (std::vector<size_t>{16384, 14336, 12288, 10240, 8192}));

    struct Step {
        size_t fetchedBefore;  // bytes taken so far, after this step
        size_t reads;          // OnActivity(0) so far
    } steps[] = {{1, 1}, {8192, 1}, {8193, 2}, {16384, 2}, {16385, 3}, {20000, 3}};
    std::vector<uint8_t> got;
    for (const Step& s : steps) {
        while (got.size() < s.fetchedBefore) got.push_back(NextByte(in));
        EXPECT_EQ(CountActivity(ActivityRead), s.reads) << "after " << s.fetchedBefore;
    }
    EXPECT_EQ(got, data);
}

TEST_F(InputStreamTest, FullBufferReadsWholeBlocks) {
    Write("A.Q", test_support::PatternBytes(20000, 4));
    Open("A.Q");
    // With nothing failing, the first size tried is granted, so the 16384 bytes of one block come
    // from a single read.
    EXPECT_EQ(in.bufferSize, kStreamBufferSize);
    Fetch(16384);
    EXPECT_EQ(CountActivity(ActivityRead), 1u);
    Fetch(1);
    EXPECT_EQ(CountActivity(ActivityRead), 2u);
}

TEST_F(InputStreamTest, NoBufferAtAllIsStatusOne) {
    Write("A.Q", {'1'});
    platform::seams::failAllocation = [](size_t size) {
        gAllocationSizes.push_back(size);
        return true;
    };
    Open("A.Q");
    EXPECT_EQ(InputStatus(in), StatusNoMemory);
    // After 2048 is refused the stream gives up; eight sizes are tried in all.
    EXPECT_EQ(gAllocationSizes,
              (std::vector<size_t>{16384, 14336, 12288, 10240, 8192, 6144, 4096, 2048}));
    // Allocation comes before opening, so the only event is the memory status, with no open
    // activity.
    EXPECT_EQ(gEvents, std::vector<Event>{Stat(StatusNoMemory)}) << "no volume is opened";
    ExpectOnlyZerosAndSilence();
}

struct ReadFailureCase {
    const char* what;
    int failingRead;
    // The failing read must be followed by exactly these events at the end of the recorded list.
    std::vector<Event> tail;  // the last notifications
};

class ReadFailure : public InputStreamTest,
                    public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadFailure, IsStatusSevenThenZeros) {
    const ReadFailureCase& c = GetParam();
    std::vector<uint8_t> data = test_support::PatternBytes(16384 + 10, 5);
    Write("A.Q", {data.begin(), data.begin() + 16384});
    Write("A.002", Further(2, {data.begin() + 16384, data.end()}));
    gFailReadNumber = c.failingRead;
    // Counts every read the stream makes, across volumes, and fails the one numbered
    // gFailReadNumber.
    platform::seams::failRead = [](platform::FileHandle) { return ++gReads == gFailReadNumber; };
    Open("A.Q");

    std::vector<uint8_t> got;
    // Fetches until the first status event appears; the ASSERT stops the loop if none ever does.
    while (gEvents.empty() || gEvents.back().kind != 'S') {
        got.push_back(NextByte(in));
        ASSERT_LE(got.size(), data.size()) << "the failure was never reported";
    }
    // The byte fetched at the failure is already a zero, and every byte before it matches the
    // data.
    EXPECT_EQ(got.back(), 0);
    got.pop_back();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << "bytes before the failure";
    EXPECT_EQ(InputStatus(in), StatusReadError);
    ASSERT_GE(gEvents.size(), c.tail.size());
    EXPECT_EQ(std::vector<Event>(gEvents.end() - c.tail.size(), gEvents.end()), c.tail);
    ExpectOnlyZerosAndSilence();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadFailure,
    ::testing::Values(
        ReadFailureCase{"first block", 1, {Act(ActivityRead, "A.Q"), Stat(StatusReadError)}},
        ReadFailureCase{"end of volume 1", 2, {Act(ActivityRead, "A.Q"), Stat(StatusReadError)}},
        ReadFailureCase{"first block of volume 2",
                        3,
                        {Act(ActivityCloseVolume, "A.Q"), Act(ActivityOpenVolume, "A.002"),
                         Stat(StatusReadError)}}));

// ---- The archive path -----------------------------------------------------------------------

TEST_F(InputStreamTest, PathOf255CharactersIsAccepted) {
    std::string path = dir.path() + "\\";
    // Two characters are left for ".Q" so the path is exactly 255 characters.
    path += std::string(255 - path.size() - 2, 'N') + ".Q";
    ASSERT_EQ(path.size(), 255u);
    platform::seams::failAllocation = [](size_t size) {
        gAllocationSizes.push_back(size);
        return false;
    };
    StreamOpen(in, path.c_str());
    // Missing, but opened under its whole name.
    EXPECT_EQ(InputStatus(in), StatusCannotOpenVolume);
    // The seam never fails, so exactly one 16384-byte allocation happens before the open is tried.
    EXPECT_EQ(gAllocationSizes, std::vector<size_t>{16384});
    ASSERT_EQ(gEvents.size(), 3u);
    // Events are the open activity, the retry question and the cannot-open status; the question
    // shows the whole 255-character path was used.
    EXPECT_EQ(gEvents[1], Stat(StatusRetryVolume, path));
}

TEST_F(InputStreamTest, PathOf256CharactersIsRefusedBeforeAllocating) {
    std::string path = dir.path() + "\\";
    path += std::string(256 - path.size(), 'N');
    ASSERT_EQ(path.size(), 256u);
    platform::seams::failAllocation = [](size_t size) {
        gAllocationSizes.push_back(size);
        return false;
    };
    StreamOpen(in, path.c_str());
    EXPECT_EQ(InputStatus(in), StatusNoMemory);
    // The length check runs before any allocation, and the failure is reported as StatusNoMemory.
    EXPECT_TRUE(gAllocationSizes.empty());
    EXPECT_EQ(gEvents, std::vector<Event>{Stat(StatusNoMemory)});
    ExpectOnlyZerosAndSilence();
}

// ---- Closing and opening again --------------------------------------------------------------

TEST_F(InputStreamTest, CloseIsSafeTwiceAndLeavesOnlyZeros) {
    Write("A.Q", {'1', '2'});
    Open("A.Q");
    EXPECT_EQ(NextByte(in), '1');
    StreamClose(in);
    // Closing frees the buffer and forgets the handle, so a second close finds nothing to release.
    EXPECT_EQ(in.buffer, nullptr);
    EXPECT_EQ(in.volume, platform::kNoFile);
    StreamClose(in);
    // Each close still announces the volume, so two closes give two close activities.
    EXPECT_EQ(CountActivity(ActivityCloseVolume), 2u);
    gEvents.clear();
    EXPECT_EQ(NextByte(in), 0);
    EXPECT_TRUE(gEvents.empty());
}

// A stream that never held a volume still tells the close (of the empty volume name), and
// afterwards delivers zeros without a word.
TEST_F(InputStreamTest, CloseOfANeverOpenedStreamIsSafe) {
    InputStream fresh;
    StreamClose(fresh);
    EXPECT_EQ(gEvents, std::vector<Event>{Act(ActivityCloseVolume, "")});
    EXPECT_EQ(fresh.volume, platform::kNoFile);
    EXPECT_EQ(InputStatus(fresh), StatusOk);
    gEvents.clear();
    EXPECT_EQ(NextByte(fresh), 0);
    EXPECT_TRUE(gEvents.empty());
}

// Closing forgets the bytes in memory: the cursor and the count go, and the next fetch finds
// a closed stream (a zero, silently) instead of the memory source's end (a read error).
TEST_F(InputStreamTest, CloseOfAMemorySourceForgetsItsBytes) {
    const uint8_t data[] = {1, 2, 3};
    // The stream reads straight from data; cursor and bytesLeft track the position.
    StreamOpenMemory(in, data, sizeof data);
    EXPECT_EQ(NextByte(in), 1);
    ASSERT_EQ(in.cursor, data + 1);
    StreamClose(in);
    EXPECT_EQ(in.cursor, nullptr);
    EXPECT_EQ(in.bytesLeft, 0);
    EXPECT_FALSE(in.fromMemory);
    EXPECT_TRUE(gEvents.empty()) << "no volume to close";
    // The zero here comes from the closed stream, so the status stays StatusOk.
    EXPECT_EQ(NextByte(in), 0);
    EXPECT_EQ(InputStatus(in), StatusOk);
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(InputStreamTest, OpeningAgainStartsAfresh) {
    Write("A.Q", {'a'});
    Write("B.Q", {'b'});
    Open("A.Q");
    EXPECT_EQ(NextByte(in), 'a');
    // Opening again without a close in between must yield B.Q's bytes, not what is left of A.Q.
    Open("B.Q");
    EXPECT_EQ(NextByte(in), 'b');
    EXPECT_EQ(InputStatus(in), StatusOk);
}

// ---- Memory source --------------------------------------------------------------------------

TEST_F(InputStreamTest, MemorySourceEndsWithOneReadError) {
    const uint8_t data[] = {1, 2, 3};
    StreamOpenMemory(in, data, sizeof data);
    EXPECT_EQ(Fetch(3), (std::vector<uint8_t>{1, 2, 3}));
    // A memory source announces no open, read or close activity.
    EXPECT_TRUE(gEvents.empty());
    EXPECT_EQ(NextByte(in), 0);
    EXPECT_EQ(InputStatus(in), StatusReadError);
    EXPECT_EQ(gEvents, std::vector<Event>{Stat(StatusReadError)});
    ExpectOnlyZerosAndSilence();
}

TEST_F(InputStreamTest, EmptyMemorySourceFailsAtTheFirstFetch) {
    // With a zero count, the first fetch already reports the single read error.
    StreamOpenMemory(in, nullptr, 0);
    EXPECT_EQ(NextByte(in), 0);
    EXPECT_EQ(InputStatus(in), StatusReadError);
    EXPECT_EQ(gEvents, std::vector<Event>{Stat(StatusReadError)});
}

}  // namespace
