// Helpers for the end-to-end tests of the update program: where the built programs are, what
// the program prints, and making update programs that carry an archive of the test's own.
// (Running them: support/child_process.h.)
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The files the build made, as paths this program can open (on Win32 under Wine, Z:\...).
std::string TamupdFile();  // the update program with the default payload
std::string StubFile();    // the update program without an archive
// The update program (POSIX: without an archive) that ends abruptly after the Nth change on the
// disk when ZK_CRASH_AFTER=N is set (tests/e2e/crash_main.cpp).
std::string CrashableProgramFile();
std::string ProductFile(const std::string& variant);      // product/<variant>/TAMBERLY.EXE
std::string PayloadSourceDir();                           // resources/payload in the source tree
std::string ProductDirFile(const std::string& relative);  // product/<relative>
std::string ZkarcFile();                                  // the archiver of this build
// The stored names of the default payload, in archive order (backslashes).
std::vector<std::string> PayloadNames();

// What the program prints before it waits for the answer, and its fixed closing texts.
extern const char* const kIntroduction;
extern const char* const kBanner;
extern const char* const kSuccess;         // MessageExtractionSuccessful
extern const char* const kStagingFailed;   // MessageExtractionFailed
extern const char* const kNothingChanged;  // MessageNothingChanged, the last line of a failure
extern const char* const kRolledBack;      // the line of a start that undid a killed run
extern const char* const kNotConfirmed;    // MessageCannotConfirm with the display name
extern const char* const kNoAnswer;

// A stored name (backslashes) as the update program shows it: with '/' on POSIX.
std::string Shown(std::string name);

// The program's output for a successful run of the default payload after the introduction.
std::string SuccessReport();

// Writes an update program to path that carries archive instead of the default payload.
// POSIX: the stub with the archive appended; Win32: a copy of tamupd.exe whose IDR_QFILE
// resource is replaced. false on failure.
// crashable: made from CrashableProgramFile() instead.
bool MakeUpdateProgram(const std::vector<uint8_t>& archive, const std::string& path,
                       bool crashable = false);

// Sets an environment variable that the programs the test runs inherit, for one scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void Set(const char* value) const {
#ifdef _WIN32
        _putenv_s(name_, value != nullptr ? value : "");
#else
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
#endif
    }
    const char* name_;
    std::optional<std::string> old_;
};

bool CopyFileBytes(const std::string& from, const std::string& to);
std::vector<uint8_t> FileBytes(const std::string& path);  // empty when unreadable

}  // namespace e2e
