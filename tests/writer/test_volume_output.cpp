// The streaming writer's output: temporary volumes committed under the archive's names, and
// the read-back check over them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "archive_test_support.h"
#include "support/test_support.h"
#include "writer/read_back.h"
#include "writer/volume_output.h"
#include "writer/writer.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Holds the same two entries in three forms. The header is built on its own, and the ReadBack
// calls take only its size. The archive is the full stream that the volumes receive. The records
// and digests hold one item per entry, in entry order, which ReadBack compares against.
struct Written {
    std::vector<uint8_t> header;  // header and directory
    std::vector<uint8_t> archive;
    std::vector<ArchiveRecord> records;
    std::vector<uint64_t> digests;
};

// An archive of two entries, written whole by the in-memory writer.
Written TwoEntries() {
    Written w;
    std::vector<ArchiveWriterEntry> entries(2);
    entries[0].name = "A.TXT";
    entries[0].data = test_support::PatternBytes(30000, 1);
    entries[1].name = "DIR\\B.BIN";
    entries[1].data = test_support::PatternBytes(5000, 2);
    ArchiveOptions options;
    // This table size is repeated as the 15 passed to each ReadBack call, so the read-back uses
    // the setting the archive was written with.
    options.tableSize = 15;
    std::string error;
    EXPECT_TRUE(BuildHeaderAndDirectory(entries, options, &w.header, &error)) << error;
    EXPECT_TRUE(BuildArchive(entries, options, &w.archive, &error)) << error;
    for (const ArchiveWriterEntry& entry : entries) {
        // Each entry's digest is taken over its plain data, not its compressed bytes, so a
        // read-back has to decode the stream to match it.
        w.records.push_back({entry.name, "", entry.data.size(), 0, 0});
        EntryDigest digest;
        digest.Add(entry.data.data(), entry.data.size());
        w.digests.push_back(digest.value());
    }
    return w;
}

// Writes bytes through an output in pieces of 1000 bytes.
bool WriteInPieces(VolumeOutput& output, std::span<const uint8_t> bytes, std::string* error) {
    // Each piece is min(1000, bytes left) long, so 2500 bytes go as writes of 1000, 1000 and 500.
    for (size_t at = 0; at < bytes.size(); at += 1000) {
        if (!output.Write(bytes.subspan(at, std::min<size_t>(1000, bytes.size() - at)), error)) {
            return false;
        }
    }
    // Finish is reached only when every Write succeeded; the first failing Write returns false
    // without finishing.
    return output.Finish(error);
}

TEST(VolumeOutput, VolumesReadBackAndReplaceTheOldSetOnlyOnCommit) {
    test_support::TempDir dir;
    const std::string path = dir / "set.q";
    const Written w = TwoEntries();
    // An older set of four volumes at the names.
    ASSERT_TRUE(archive_test::WriteText(path, "ZK old"));
    for (const char* name : {"set.002", "set.003", "set.004"}) {
        // The digit at name[6] becomes the first byte, imitating a volume's number prefix. For
        // "set.003" that is '3' - '0' = 3, giving the bytes 3, 0, 'o', 'l', 'd'.
        const std::string number(1, static_cast<char>(name[6] - '0'));
        ASSERT_TRUE(archive_test::WriteText(dir / name, number + std::string(1, '\0') + "old"));
    }
    std::vector<std::string> names;
    {
        VolumeOutput output;
        std::string error;
        // A limit of half the archive plus 2 gives exactly two volumes. For a 1000-byte archive
        // the limit is 502: the first volume takes 502 bytes, and the second takes its 2-byte
        // number plus the other 498.
        ASSERT_TRUE(output.Open(path, w.archive.size() / 2 + 2, &error)) << error;
        ASSERT_TRUE(WriteInPieces(output, w.archive, &error)) << error;
        EXPECT_EQ(output.volumeCount(), 2u);
        EXPECT_EQ(output.bytesWritten(), w.archive.size());
        // The set reads back from its temporary names; the old one is untouched so far.
        EXPECT_TRUE(
            ReadBack(output.temporaryPath(), w.header.size(), 15, w.records, w.digests, &error))
            << error;
        // The old first volume still holds its text, so nothing has been renamed before Commit.
        EXPECT_EQ(archive_test::ReadText(path), "ZK old");
        // A digest that does not match is found.
        std::vector<uint64_t> wrong = w.digests;
        // Flipping one bit of the second digest must make the read-back fail and name that entry.
        wrong[1] ^= 1;
        EXPECT_FALSE(
            ReadBack(output.temporaryPath(), w.header.size(), 15, w.records, wrong, &error));
        EXPECT_THAT(error, HasSubstr("DIR\\B.BIN"));
        // Commit takes the temporary volumes to the archive's names and reports those names.
        ASSERT_TRUE(output.Commit(true, &names, &error)) << error;
    }
    EXPECT_THAT(names, ElementsAre(path, dir / "set.002"));
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(test_support::ReadBytes(path, first));
    ASSERT_TRUE(test_support::ReadBytes(dir / "set.002", second));
    // The 2 is the number prefix that the second volume carries ahead of its data.
    EXPECT_EQ(first.size() + second.size() - 2, w.archive.size());
    // The old set had four volumes and the new one has two, so committing also removes the old
    // third and fourth volumes.
    EXPECT_FALSE(test_support::Exists(dir / "set.003"));  // stale volumes of the old set
    EXPECT_FALSE(test_support::Exists(dir / "set.004"));
    EXPECT_THAT(archive_test::ListTree(dir.path()), ElementsAre("set.002", "set.q"));
}

TEST(VolumeOutput, WithoutCommitNothingIsLeftAndTheOldArchiveStays) {
    test_support::TempDir dir;
    const std::string path = dir / "keep.q";
    ASSERT_TRUE(archive_test::WriteText(path, "ZK old"));
    const Written w = TwoEntries();
    {
        VolumeOutput output;
        std::string error;
        // A 4000-byte limit, small against the archive, forces more than two volumes.
        ASSERT_TRUE(output.Open(path, 4000, &error)) << error;
        ASSERT_TRUE(WriteInPieces(output, w.archive, &error)) << error;
        EXPECT_GT(output.volumeCount(), 2u);
    }
    // Destroying the output without Commit leaves no temporary volume behind and the old archive
    // unchanged.
    EXPECT_THAT(archive_test::ListTree(dir.path()), ElementsAre("keep.q"));
    EXPECT_EQ(archive_test::ReadText(path), "ZK old");

    // A directory that does not exist: the system's reason.
    VolumeOutput output;
    std::string error;
    // Open fails on a directory that does not exist and fills error with a reason.
    EXPECT_FALSE(output.Open(dir / "missing\\a.q", 0, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ReadBack, ACorruptedStreamDoesNotReadBack) {
    test_support::TempDir dir;
    Written w = TwoEntries();
    // The flipped bit lies 2000 bytes past the header, inside the stream of A.TXT, the first
    // entry, so the failure is reported under that name.
    w.archive[w.header.size() + 2000] ^= 0x10;
    ASSERT_TRUE(test_support::WriteBytes(dir / "bad.q", w.archive));
    std::string error;
    EXPECT_FALSE(ReadBack(dir / "bad.q", w.header.size(), 15, w.records, w.digests, &error));
    EXPECT_THAT(error, HasSubstr("A.TXT"));
}

}  // namespace
