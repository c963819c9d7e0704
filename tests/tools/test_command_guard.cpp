// The top of every zkarc command: an exception that escapes a command ends in a message and an
// exit status, never in an abort.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tools/zkarc/cli/command_guard.h"

using ::testing::HasSubstr;

namespace {

TEST(RunGuarded, AnswersTheCommandsOwnStatus) {
    // The command's own status passes through unchanged when nothing is thrown.
    EXPECT_EQ(RunGuarded([] { return 1; }), 1);
}

TEST(RunGuarded, TurnsEscapingExceptionsIntoAMessageAndAStatus) {
    struct Case {
        void (*thrower)();
        int status;
        const char* message;
    };
    // Out of memory maps to status 8; every other escape, even a non-exception value, maps to 2.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, 8, "zkarc: out of memory\n"},
        {[] {
             throw std::filesystem::filesystem_error(
                 "temp_directory_path", std::filesystem::path("/nonexistent"),
                 std::make_error_code(std::errc::no_such_file_or_directory));
         },
         2, "zkarc: /nonexistent: "},
        {[] { throw std::runtime_error("odd state"); }, 2, "odd state\n"},
        {[] { throw 42; }, 2, "zkarc: stopped by an unexpected failure\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        // Wraps the void thrower so that it fits the int-returning command RunGuarded expects.
        const int status = RunGuarded([&c] {
            c.thrower();
            return 0;
        });
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.message;
        EXPECT_THAT(errors, HasSubstr(c.message));
        // The message is zkarc's own wording; the library's filesystem error prefix from what()
        // never reaches the user.
        EXPECT_THAT(errors, ::testing::Not(HasSubstr("filesystem error")));
    }
}

}  // namespace
