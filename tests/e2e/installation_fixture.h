// The fixture of the end-to-end tests: a product installation in a temporary directory, with
// app\ for the update program and the product, a private temporary directory for the program,
// and another directory to run it from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace e2e {

class Installation : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(app()));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(temp()));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(elsewhere()));
    }

    std::string app() const { return dir_ / "app"; }
    std::string temp() const { return dir_ / "tmp"; }
    std::string elsewhere() const { return dir_ / "elsewhere"; }
    std::string InApp(const std::string& name) const { return app() + "\\" + name; }
    std::string Program() const { return InApp(kProgramName); }

    // The update program run from elsewhere() with input on its standard input and tempDir
    // as its temporary directory; tests that need more change these options.
    test_support::ProcessOptions Options(const std::string& input, const std::string& tempDir) {
        test_support::ProcessOptions options;
        options.program = Program();
        options.input = input;
        options.workDir = elsewhere();
        options.tempDir = tempDir;
        return options;
    }
    test_support::ProcessOptions Options(const std::string& input = "y") {
        return Options(input, temp());
    }
    test_support::ProcessResult Run(const std::string& input, const std::string& tempDir) {
        return test_support::RunProcess(Options(input, tempDir));
    }
    test_support::ProcessResult Run(const std::string& input = "y") { return Run(input, temp()); }

#ifdef _WIN32
    static constexpr const char* kProgramName = "tamupd.exe";
#else
    static constexpr const char* kProgramName = "tamupd";
#endif
    test_support::TempDir dir_;
};

}  // namespace e2e
