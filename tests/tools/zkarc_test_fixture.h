// The fixture of zkarc's end-to-end tests: a tree of files with known bytes and dates in a
// directory of the test's own, and the built zkarc run there as a user would run it.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "archive_test_support.h"
#include "e2e/exit_codes.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace zkarc_test {

using archive_test::Bytes;
using archive_test::ListTree;
using e2e::kZkarcOk;
using test_support::Native;
using test_support::ProcessResult;
using ::testing::ElementsAre;

namespace fs = std::filesystem;

// The path of a built program (ZK_BIN_DIR, with ".exe" on Win32) in the system's path form.
inline std::string BuiltProgram(const std::string& name) {
    const char* directory = std::getenv("ZK_BIN_DIR");
    std::string path = directory ? directory : ".";
#ifdef _WIN32
    // Under Wine the build directory is a Unix path; drive Z: is the Unix root.
    if (!path.empty() && path[0] == '/') path.insert(0, "Z:");
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    path.append("\\");
#else
    path = Native(path);
    path.push_back('/');
#endif
    path.append(name);
#ifdef _WIN32
    path.append(".exe");
#endif
    return path;
}

// Sets a file's last-write time to a local date and time.
inline void SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour,
                              int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local));
    fs::last_write_time(Native(path), std::chrono::file_clock::from_sys(when));
}

// The names of the entry lines of zkarc list's output, in order.
inline std::vector<std::string> NamesListed(const std::string& output) {
    std::vector<std::string> names;
    // Entry lines: size, date, time, name; the heading, comments and the total have no date.
    constexpr size_t kNameColumn = 33;
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = output.substr(start, end - start);
        if (line.size() > kNameColumn && line[16] == '-' && line[19] == '-') {
            names.push_back(line.substr(kNameColumn));
        }
    }
    return names;
}

class ZkarcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("ZK_BIN_DIR"), nullptr) << "run through ctest, which sets ZK_BIN_DIR";
        // The tree: subdirectories, an empty file, a file larger than a 2^12-byte window.
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(src_));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(src_ + "\\sub"));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(src_ + "\\sub\\deep"));
        std::string text;
        for (int i = 0; text.size() < 30000; ++i)
            text += "line " + std::to_string(i) + " of text\n";
        std::vector<uint8_t> big = test_support::PatternBytes(12000, 3);
        const std::vector<uint8_t> head(big.begin(), big.begin() + 8000);
        big.insert(big.end(), head.begin(), head.end());  // a repeat beyond the window
        files_ = {{"a.txt", Bytes("hello\n")},
                  {"empty.bin", {}},
                  {"sub\\big.bin", big},
                  {"sub\\deep\\text.txt", Bytes(text)}};
        for (const auto& [name, data] : files_) {
            ASSERT_TRUE(test_support::WriteBytes(src_ + "\\" + name, data));
            SetLocalWriteTime(src_ + "\\" + name, 2001, 2, 3, 4, 5, 6);
        }
        SetLocalWriteTime(src_ + "\\sub\\deep\\text.txt", 1995, 10, 11, 9, 50, 0);
    }

    // Runs zkarc in the test's directory with empty standard input (not a terminal), its
    // output and errors apart.
    ProcessResult Zkarc(const std::vector<std::string>& arguments, const std::string& input = "") {
        return ZkarcIn(dir_.path(), arguments, input);
    }

    // The same in workDir, with tempDir as the temporary directory when it is not empty.
    ProcessResult ZkarcIn(const std::string& workDir, const std::vector<std::string>& arguments,
                          const std::string& input = "", const std::string& tempDir = "") {
        test_support::ProcessOptions options;
        options.program = BuiltProgram("zkarc");
        options.arguments = arguments;
        options.input = input;
        options.workDir = workDir;
        options.tempDir = tempDir;
        options.separateErrors = true;
        return test_support::RunProcess(options);
    }

    // The names stored in archive, as stored (backslashes), in order.
    std::vector<std::string> StoredNames(const std::string& archive) {
        const ProcessResult listed = Zkarc({"l", "--stored-names", Native(archive)});
        EXPECT_EQ(listed.exitCode, 0) << listed.errors;
        return NamesListed(listed.output);
    }

    // Creates dir_/tree.q from the tree; its path.
    std::string CreateArchive() {
        const std::string archive = dir_ / "tree.q";
        const ProcessResult created = Zkarc({"c", Native(archive), "src", "-t", "12"});
        EXPECT_EQ(created.exitCode, kZkarcOk) << created.errors;
        return archive;
    }

    std::string ArchiveText(const std::string& archive) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(test_support::ReadBytes(archive, bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    void ExpectExtractedTree(const std::string& out) {
        for (const auto& [name, data] : files_) {
            std::vector<uint8_t> got;
            ASSERT_TRUE(test_support::ReadBytes(out + "\\src\\" + name, got)) << name;
            EXPECT_TRUE(got == data) << name;
        }
        EXPECT_THAT(ListTree(out),
                    ElementsAre("src", "src\\a.txt", "src\\empty.bin", "src\\sub",
                                "src\\sub\\big.bin", "src\\sub\\deep", "src\\sub\\deep\\text.txt"));
        EXPECT_THAT(archive_test::LocalWriteTime(out + "\\src\\a.txt"),
                    ElementsAre(2001, 2, 3, 4, 5, 6));
        EXPECT_THAT(archive_test::LocalWriteTime(out + "\\src\\sub\\deep\\text.txt"),
                    ElementsAre(1995, 10, 11, 9, 50, 0));
    }

    test_support::TempDir dir_;
    std::string src_ = dir_ / "src";
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files_;
};

}  // namespace zkarc_test
