// Replays every saved input of a fuzz target (its regression inputs and findings) through the
// target in the normal test run: none may crash, hang or trip a sanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The target's folder must be there (it is kept in the tree even while empty); a folder that
// holds no input yet has nothing to replay, which is a skip rather than a pass.
TEST(FuzzReplay, EverySavedInputRunsCleanly) {
    const std::filesystem::path dir = ZK_REPLAY_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << "missing folder of saved inputs: " << dir;
    int count = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) {
        if (!item.is_regular_file() || item.path().filename() == ".keep") continue;
        std::ifstream in(item.path(), std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        SCOPED_TRACE(item.path().string());
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
        ++count;
    }
    RecordProperty("inputs", count);
    if (count == 0) GTEST_SKIP() << "no saved input in " << dir;
}
