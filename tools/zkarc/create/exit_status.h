// zkarc's exit statuses, the ones archivers' users script against.
#pragma once

inline constexpr int kExitOk = 0;
inline constexpr int kExitWarnings = 1;       // the job was done, but some files were skipped
inline constexpr int kExitFatal = 2;          // the job failed
inline constexpr int kExitUsage = 7;          // the command line was wrong
inline constexpr int kExitOutOfMemory = 8;    // memory ran out
inline constexpr int kExitInterrupted = 130;  // Ctrl-C (SIGINT)
inline constexpr int kExitTerminated = 143;   // SIGTERM
