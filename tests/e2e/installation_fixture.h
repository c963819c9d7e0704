// The fixture of the end-to-end tests: a product installation in a temporary directory, with
// app\ for the update program and the product, a private temporary directory for the program,
// and another directory to run it from.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/test_support.h"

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

#ifdef _WIN32
    static constexpr const char* kProgramName = "tamupd.exe";
#else
    static constexpr const char* kProgramName = "tamupd";
#endif
    test_support::TempDir dir_;
};

}  // namespace e2e
