// Helpers for file tests: a temporary directory named in the system's path form (backslashes;
// on Win32 a full C:\... path), and whole-file reads and writes that go around the platform
// layer so that they do not depend on the code under test. On Win32 they reach paths of any
// length (the wide-character API in the extended-length form).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_data.h"

namespace test_support {

// A fresh directory below the system's temporary directory, removed with everything in it
// when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, without a trailing backslash.
    const std::string& path() const { return path_; }
    // path() + "\" + name.
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

// The path as the C runtime of this build takes it ('/' for '\' on POSIX).
std::string Native(const std::string& systemPath);
// A path of the build machine (a Unix path, as the build passes them in) as the C runtime of this
// build takes it: unchanged on POSIX; on Win32, which runs under Wine, on drive Z: (the Unix
// root) with backslashes.
std::string HostPath(const std::string& unixPath);

bool WriteBytes(const std::string& systemPath, const std::vector<uint8_t>& bytes);
bool ReadBytes(const std::string& systemPath, std::vector<uint8_t>& bytes);
bool Exists(const std::string& systemPath);
bool IsDirectoryOnDisk(const std::string& systemPath);
bool MakeDirectoryOnDisk(const std::string& systemPath);
// Every file and directory below systemDir, relative to it with backslashes, sorted.
std::vector<std::string> ListTreeOnDisk(const std::string& systemDir);

// Deterministic bytes of a chosen length (a small linear congruential generator).
using test_data::PatternBytes;

}  // namespace test_support
