// Status codes, activity codes and the three process-wide notification hooks.
//
// The decoding engine and the byte sources below it report through the hooks declared here and
// know nothing of the reader object above them.
#pragma once

#include <cstdint>

// One table for every status code: value, constant, short description.
#define ZK_STATUS_CODES(X)                                     \
    X(0, StatusOk, "success")                                  \
    X(1, StatusNoMemory, "out of memory")                      \
    X(2, StatusBadVersion, "unsupported archive version")      \
    X(3, StatusCannotOpenVolume, "cannot open volume")         \
    X(7, StatusReadError, "read error")                        \
    X(8, StatusOutputFailed, "output failed")                  \
    X(9, StatusBadData, "bad data")                            \
    X(10, StatusCannotCreateFile, "cannot create output file") \
    X(12, StatusNoMoreEntries, "no more entries")              \
    X(13, StatusWriteFailed, "write failed")                   \
    X(15, StatusBadIndex, "bad entry index")                   \
    X(16, StatusNoArchiveName, "no archive name")              \
    X(17, StatusCancelled, "cancelled")                        \
    X(18, StatusChecksumMismatch, "checksum mismatch")         \
    X(20, StatusReaderBusy, "another archive is open")         \
    X(21, StatusRetryVolume, "volume missing: try again?")

#define ZK_ACTIVITY_CODES(X)                \
    X(0, ActivityRead, "read")              \
    X(1, ActivityWrite, "write")            \
    X(2, ActivitySkip, "skip")              \
    X(3, ActivityOpenVolume, "open volume") \
    X(4, ActivityCloseVolume, "close volume")

enum StatusCode : int32_t {
#define ZK_ENUM_ENTRY(value, name, text) name = value,
    ZK_STATUS_CODES(ZK_ENUM_ENTRY)
};
enum ActivityCode : int32_t { ZK_ACTIVITY_CODES(ZK_ENUM_ENTRY) };
#undef ZK_ENUM_ENTRY

// "StatusChecksumMismatch" for 18; "Status?" for a value that is not a status code.
const char* StatusName(int32_t code);
// "checksum mismatch" for 18; "unknown status" otherwise.
const char* StatusText(int32_t code);
const char* ActivityName(int32_t code);

// The hooks. Empty when the program starts; every construction of an ArchiveReader sets them
// to forwarders to the active reader. The Tell* helpers below do nothing while they are empty,
// so the engine can run on its own (tests, fuzzing, the writer's read-back).
using StatusHookFn = int32_t (*)(int32_t code, void* data);
using ActivityHookFn = void (*)(int32_t code, const char* text);
using ProgressHookFn = int32_t (*)(int32_t done, int32_t total);

extern StatusHookFn StatusHook;
extern ActivityHookFn ActivityHook;
extern ProgressHookFn ProgressHook;

// Tells OnStatus of the active reader; answers 0 when no hook is set.
inline int32_t TellStatus(int32_t code, void* data = nullptr) {
    return StatusHook ? StatusHook(code, data) : 0;
}
inline void TellActivity(int32_t code, const char* text) {
    if (ActivityHook) ActivityHook(code, text);
}
// Answers 1 (go on) when no hook is set.
inline int32_t TellProgress(int32_t done, int32_t total) {
    return ProgressHook ? ProgressHook(done, total) : 1;
}
