/*
 * Runs a zkarc command and turns any exception that escapes it into a message on standard error
 * and an exit status. Out of memory gets its own status. File-system and system errors report
 * their reason, and anything else is reported as an unexpected failure.
 */
#include "tools/zkarc/cli/command_guard.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "tools/zkarc/create/exit_status.h"

namespace {

int Stopped(const std::string& reason, int status) {
    // Flushing first keeps output already written ahead of the error message.
    std::fflush(stdout);
    std::fprintf(stderr, "zkarc: %s\n", reason.c_str());
    return status;
}

}  // namespace

int RunGuarded(const std::function<int()>& command) {
    // filesystem_error derives from system_error, and both derive from std::exception, as
    // bad_alloc does. The narrower handlers must therefore come first to be reached.
    try {
        return command();
    } catch (const std::bad_alloc&) {
        return Stopped("out of memory", kExitOutOfMemory);
    } catch (const std::filesystem::filesystem_error& e) {
        // The path and the system's reason, without the library's "filesystem error:" wording.
        const std::string path = e.path1().empty() ? "" : e.path1().string() + ": ";
        return Stopped(path + e.code().message(), kExitFatal);
    } catch (const std::system_error& e) {
        return Stopped(e.code().message(), kExitFatal);
    } catch (const std::exception& e) {
        return Stopped(std::string("stopped by an unexpected failure: ") + e.what(), kExitFatal);
    } catch (...) {
        return Stopped("stopped by an unexpected failure", kExitFatal);
    }
}
