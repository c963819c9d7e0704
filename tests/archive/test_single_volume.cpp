// A reader set to one volume: the end of the archive file is a read error, and no further
// volume beside it is ever looked for, opened or read, whatever lies there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_test_support.h"
#include "support/test_support.h"

namespace {

using archive_test::Entry;
using archive_test::RecordingReader;
using testing::ElementsAre;

class SingleVolume : public testing::TestWithParam<bool> {
  protected:
    // Writes the archive cut at three quarters to A.Q, and what was cut off as the volume
    // A.002 that would continue it.
    void WriteCutArchive() {
        entries_ = {Entry("ONE.DAT", test_support::PatternBytes(20000, 1)),
                    Entry("TWO.DAT", test_support::PatternBytes(20000, 2))};
        std::vector<uint8_t> archive = archive_test::MakeArchive(entries_);
        const size_t cut = archive.size() * 3 / 4;
        std::vector<uint8_t> rest(archive.size() - cut + 2);
        rest[0] = 2;
        std::copy(archive.begin() + static_cast<std::ptrdiff_t>(cut), archive.end(),
                  rest.begin() + 2);
        archive.resize(cut);
        ASSERT_TRUE(test_support::WriteBytes(dir_ / "A.Q", archive));
        ASSERT_TRUE(test_support::WriteBytes(dir_ / "A.002", rest));
    }

    test_support::TempDir dir_;
    std::vector<ArchiveWriterEntry> entries_;
};

// Set to one volume, the archive ends in the second entry with status 7; otherwise the same
// files make a whole archive of two volumes.
TEST_P(SingleVolume, NeverReadsTheVolumeBesideIt) {
    const bool single = GetParam();
    WriteCutArchive();
    RecordingReader reader;
    reader.singleVolume = single;
    ASSERT_EQ(reader.Open((dir_ / "A.Q").c_str()), StatusOk);
    const std::string out = dir_ / "out";
    EXPECT_EQ(reader.Extract(0, out.c_str(), 1), StatusOk);
    reader.events.clear();
    const int32_t result = reader.Extract(1, out.c_str(), 1);
    if (single) {
        EXPECT_NE(result, StatusOk);
        EXPECT_EQ(reader.inputStatus(), StatusReadError);
        EXPECT_THAT(reader.Activities(ActivityOpenVolume), ElementsAre());
        EXPECT_FALSE(test_support::Exists(out + "\\TWO.DAT"));
    } else {
        EXPECT_EQ(result, StatusOk);
        EXPECT_EQ(reader.volumeNumber(), 2);
        EXPECT_THAT(reader.Activities(ActivityOpenVolume), ElementsAre("A.002"));
    }
    reader.Close();
}

INSTANTIATE_TEST_SUITE_P(Readers, SingleVolume, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OneVolume" : "Volumes");
                         });

}  // namespace
