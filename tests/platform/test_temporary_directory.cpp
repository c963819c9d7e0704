// The temporary directory: one rule for every program. Which variable names it, in which
// order, in the system's path form; the check, and its message for a directory that cannot be
// used; and the update program's fixed-size form of the same directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/temporary_directory.h"
#include "support/test_support.h"

namespace {

#ifdef _WIN32
constexpr const char* kVariables[] = {"TMP", "TEMP"};
#else
constexpr const char* kVariables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
#endif

void SetVariable(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value != nullptr ? value : "");
#else
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

// A system path (backslashes) as the environment holds paths.
std::string Native(std::string path) {
#ifndef _WIN32
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
#endif
    return path;
}

// Each test starts with none of the variables set and puts them back as it found them.
class TemporaryDirectory : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            if (value != nullptr) saved_[name] = value;
            SetVariable(name, nullptr);
        }
    }
    void TearDown() override {
        for (const char* name : kVariables) {
            const auto found = saved_.find(name);
            SetVariable(name, found != saved_.end() ? found->second.c_str() : nullptr);
        }
    }

  private:
    std::map<std::string, std::string> saved_;
};

#ifndef _WIN32
struct OrderCase {
    std::map<std::string, std::string> set;
    std::string path;
    std::string variable;
};

TEST_F(TemporaryDirectory, TheFirstVariableSetAndNotEmptyNamesIt) {
    const OrderCase cases[] = {
        {{}, "\\tmp", ""},
        {{{"TMPDIR", "/a"}, {"TMP", "/b"}, {"TEMP", "/c"}, {"TEMPDIR", "/d"}}, "\\a", "TMPDIR"},
        {{{"TMPDIR", ""}, {"TMP", "/b"}, {"TEMPDIR", "/d"}}, "\\b", "TMP"},
        {{{"TEMP", "/c/"}, {"TEMPDIR", "/d"}}, "\\c", "TEMP"},
        {{{"TEMPDIR", "/d/e//"}}, "\\d\\e", "TEMPDIR"},
        {{{"TMPDIR", "/"}}, "\\", "TMPDIR"},
        {{{"TMPDIR", "relative/dir"}}, "relative\\dir", "TMPDIR"},
    };
    for (const OrderCase& c : cases) {
        for (const char* name : kVariables) SetVariable(name, nullptr);
        for (const auto& [name, value] : c.set) SetVariable(name.c_str(), value.c_str());
        std::string variable = "unchanged";
        EXPECT_EQ(platform::TemporaryDirectoryPath(&variable), c.path) << c.path;
        EXPECT_EQ(variable, c.variable) << c.path;
    }
}
#endif

TEST_F(TemporaryDirectory, AUsableDirectoryIsFound) {
    test_support::TempDir dir;
    SetVariable(kVariables[0], Native(dir.path()).c_str());
    std::string found;
    std::string error;
    ASSERT_TRUE(platform::FindTemporaryDirectory(&found, &error)) << error;
    EXPECT_EQ(found, platform::TemporaryDirectoryPath());
    EXPECT_TRUE(test_support::IsDirectoryOnDisk(found));
}

TEST_F(TemporaryDirectory, AnUnusableOneIsNamedWithItsVariableAndReason) {
    test_support::TempDir dir;
    ASSERT_TRUE(test_support::WriteBytes(dir / "FILE", {1}));
    struct Case {
        std::string value;
        std::string reason;
    };
    const Case cases[] = {
        {Native(dir / "MISSING"), "No such file or directory"},
        {Native(dir / "FILE"), "Not a directory"},
    };
    for (const Case& c : cases) {
        SetVariable(kVariables[0], c.value.c_str());
        std::string found = "unchanged";
        std::string error;
        EXPECT_FALSE(platform::FindTemporaryDirectory(&found, &error));
        EXPECT_EQ(found, "unchanged");
        const std::string variable = kVariables[0];
        EXPECT_EQ(error, "cannot use the temporary directory " + c.value + " (from " + variable +
                             "): " + c.reason + "; set " + variable +
                             " to a directory that you can write to");
    }
}

}  // namespace
