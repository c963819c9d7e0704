// The update program's temporary directory: the platform's directory with a trailing
// backslash, in the caller's buffer as GetTempPathA fills one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/platform/product.h"

namespace {

#ifdef _WIN32
constexpr const char* kVariable = "TMP";
constexpr const char* kValue = "C:\\zk\\staging";
#else
constexpr const char* kVariable = "TMPDIR";
constexpr const char* kValue = "/zk/staging/";
#endif
constexpr const char* kExpected = "\\zk\\staging\\";

class ProgramTemporaryDirectory : public testing::Test {
  protected:
    void SetUp() override {
        const char* value = std::getenv(kVariable);
        had_ = value != nullptr;
        if (had_) saved_ = value;
        Set(kValue);
    }
    void TearDown() override {
        if (had_) {
            Set(saved_.c_str());
        } else {
#ifdef _WIN32
            ::_putenv_s(kVariable, "");
#else
            ::unsetenv(kVariable);
#endif
        }
    }
    static void Set(const char* value) {
#ifdef _WIN32
        ::_putenv_s(kVariable, value);
#else
        ::setenv(kVariable, value, 1);
#endif
    }
    // The directory the platform names, as the program answers it.
    static std::string Expected() {
#ifdef _WIN32
        return std::string("C:") + kExpected;
#else
        return kExpected;
#endif
    }

  private:
    bool had_ = false;
    std::string saved_;
};

TEST_F(ProgramTemporaryDirectory, FillsTheBufferWithATrailingBackslash) {
    const std::string expected = Expected();
    char buffer[64];
    EXPECT_EQ(program::TemporaryDirectory(buffer, sizeof buffer), expected.size());
    EXPECT_STREQ(buffer, expected.c_str());
}

TEST_F(ProgramTemporaryDirectory, AnswersTheSizeNeededWhenItDoesNotFit) {
    const std::string expected = Expected();
    const uint32_t exact = static_cast<uint32_t>(expected.size() + 1);
    char buffer[64];
    EXPECT_EQ(program::TemporaryDirectory(buffer, exact), expected.size());
    EXPECT_STREQ(buffer, expected.c_str());

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(program::TemporaryDirectory(buffer, exact - 1), exact);
    EXPECT_EQ(buffer[0], 'x');  // nothing written
}

}  // namespace
