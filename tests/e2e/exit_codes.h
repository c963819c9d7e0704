// The exit statuses the programs promise, as the tests expect them: written out here rather
// than taken from the programs' own headers, so that a changed value fails the tests.
#pragma once

namespace e2e {

// The update program.
inline constexpr int kExitSuccess = 0;  // updated; or the answer was N; or the usage was shown
inline constexpr int kExitNotConfirmed = 1;
inline constexpr int kExitExtractionFailed = 2;  // staging or extracting failed
inline constexpr int kExitNoAnswer = 3;

// zkarc.
inline constexpr int kZkarcOk = 0;
inline constexpr int kZkarcWarnings = 1;
inline constexpr int kZkarcFatal = 2;
inline constexpr int kZkarcUsage = 7;
inline constexpr int kZkarcInterrupted = 130;  // SIGINT
inline constexpr int kZkarcTerminated = 143;   // SIGTERM

// POSIX: the status the test runners report for a program ended by this signal.
constexpr int EndedBySignal(int signal) {
    return 128 + signal;
}

}  // namespace e2e
