// Child processes on Win32: CreateProcessA with anonymous pipes as the standard handles, in the
// test's own console, with an environment block that names the temporary directory.
#include <windows.h>

#include <cstring>
#include <string>

#include "support/child_process.h"

namespace test_support {
namespace {

constexpr DWORD kHangLimitMs = 60000;
constexpr int kStartAttempts = 3;

// One argument as the C runtime's command-line parser takes it back.
void AppendQuoted(std::string& line, const std::string& argument) {
    line.push_back('"');
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line.push_back(c);
    }
    line.append(backslashes * 2, '\\');
    line.push_back('"');
}

// The current environment with TMP and TEMP naming tempDir: the block CreateProcessA takes.
std::vector<char> EnvironmentWithTemp(const std::string& tempDir) {
    std::vector<char> block;
    char* strings = ::GetEnvironmentStringsA();
    for (const char* at = strings; *at != '\0'; at += std::strlen(at) + 1) {
        if (_strnicmp(at, "TMP=", 4) == 0 || _strnicmp(at, "TEMP=", 5) == 0) continue;
        block.insert(block.end(), at, at + std::strlen(at) + 1);
    }
    ::FreeEnvironmentStringsA(strings);
    for (const char* name : {"TMP=", "TEMP="}) {
        block.insert(block.end(), name, name + std::strlen(name));
        block.insert(block.end(), tempDir.begin(), tempDir.end());
        block.push_back('\0');
    }
    block.push_back('\0');
    return block;
}

// The program prints in text mode.
std::string WithoutCarriageReturns(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text.push_back(raw[i]);
    }
    return text;
}

void CloseIfOpen(HANDLE& handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

}  // namespace

struct ChildProcess::State {
    PROCESS_INFORMATION process = {};
    bool started = false;
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE pipes[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};  // output, errors
    std::string raw[2];
    int exitCode = -1;
    bool waited = false;
    DWORD startError = 0;

    bool AnyPipeOpen() const {
        return pipes[0] != INVALID_HANDLE_VALUE || pipes[1] != INVALID_HANDLE_VALUE;
    }

    // Reads what the open pipes hold now, without waiting; a pipe whose writer is gone and
    // that is drained is closed. true when something was read.
    bool ReadWhatIsThere() {
        bool read = false;
        for (int which = 0; which < 2; ++which) {
            if (pipes[which] == INVALID_HANDLE_VALUE) continue;
            DWORD available = 0;
            const bool peeked =
                ::PeekNamedPipe(pipes[which], nullptr, 0, nullptr, &available, nullptr) != 0;
            if (peeked && available == 0) continue;
            // Bytes are there, or the writer is gone: the read takes them or tells the end.
            char buffer[4096];
            DWORD got = 0;
            const DWORD wanted = peeked && available < sizeof buffer ? available : sizeof buffer;
            if (!::ReadFile(pipes[which], buffer, wanted, &got, nullptr) || got == 0) {
                CloseIfOpen(pipes[which]);
                continue;
            }
            raw[which].append(buffer, got);
            read = true;
        }
        return read;
    }
};

ChildProcess::ChildProcess(const ProcessOptions& options) : state_(new State) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inputRead = INVALID_HANDLE_VALUE, outputWrite = INVALID_HANDLE_VALUE,
           errorsWrite = INVALID_HANDLE_VALUE;
    if (!::CreatePipe(&inputRead, &state_->input, &inherit, 0)) return;
    if (!::CreatePipe(&state_->pipes[0], &outputWrite, &inherit, 0) ||
        (options.separateErrors && !::CreatePipe(&state_->pipes[1], &errorsWrite, &inherit, 0))) {
        CloseIfOpen(inputRead);
        CloseIfOpen(outputWrite);
        return;
    }
    ::SetHandleInformation(state_->input, HANDLE_FLAG_INHERIT, 0);
    for (HANDLE pipe : state_->pipes) {
        if (pipe != INVALID_HANDLE_VALUE) ::SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
    }

    std::string command;
    AppendQuoted(command, options.argv0.empty() ? options.program : options.argv0);
    for (const std::string& argument : options.arguments) {
        command.push_back(' ');
        AppendQuoted(command, argument);
    }
    std::vector<char> environment;
    if (!options.tempDir.empty()) environment = EnvironmentWithTemp(options.tempDir);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.noInput ? INVALID_HANDLE_VALUE : inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = options.separateErrors ? errorsWrite : outputWrite;
    // Under Wine a start very rarely fails for a moment on a loaded machine, before the program
    // runs at all: a few more tries, and the system's reason kept for the test's message.
    for (int attempt = 0; attempt < kStartAttempts && !state_->started; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        state_->started =
            ::CreateProcessA(options.program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                             environment.empty() ? nullptr : environment.data(),
                             options.workDir.empty() ? nullptr : options.workDir.c_str(), &startup,
                             &state_->process) != 0;
        if (!state_->started) state_->startError = ::GetLastError();
    }
    CloseIfOpen(inputRead);
    CloseIfOpen(outputWrite);
    CloseIfOpen(errorsWrite);
}

ChildProcess::~ChildProcess() {
    CloseInput();
    if (started()) Wait();
    for (HANDLE& pipe : state_->pipes) CloseIfOpen(pipe);
    CloseIfOpen(state_->process.hProcess);
    CloseIfOpen(state_->process.hThread);
}

bool ChildProcess::started() const {
    return state_->started;
}

std::string ChildProcess::startFailure() const {
    if (state_->started) return {};
    return "could not start the program (system error " + std::to_string(state_->startError) + ")";
}

void ChildProcess::Type(const std::string& keys) {
    if (state_->input == INVALID_HANDLE_VALUE || keys.empty()) return;
    DWORD written;
    ::WriteFile(state_->input, keys.data(), static_cast<DWORD>(keys.size()), &written, nullptr);
}

void ChildProcess::CloseInput() {
    CloseIfOpen(state_->input);
}

bool ChildProcess::ReadUntil(const std::string& text) {
    while (output().find(text) == std::string::npos) {
        if (!state_->AnyPipeOpen()) return false;
        if (!state_->ReadWhatIsThere()) ::Sleep(1);
    }
    return true;
}

void ChildProcess::Kill() {
    if (state_->process.hProcess != nullptr) ::TerminateProcess(state_->process.hProcess, 1);
}

int ChildProcess::Wait() {
    if (state_->waited || !started()) return state_->exitCode;
    const DWORD start = ::GetTickCount();
    while (state_->AnyPipeOpen()) {
        if (state_->ReadWhatIsThere()) continue;
        if (::GetTickCount() - start > kHangLimitMs) {
            ::TerminateProcess(state_->process.hProcess, 1);
            break;
        }
        ::Sleep(1);
    }
    ::WaitForSingleObject(state_->process.hProcess, INFINITE);
    while (state_->ReadWhatIsThere()) {
    }
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(state_->process.hProcess, &code);
    state_->exitCode = static_cast<int>(code);
    state_->waited = true;
    return state_->exitCode;
}

std::string ChildProcess::output() const {
    return WithoutCarriageReturns(state_->raw[0]);
}

std::string ChildProcess::errors() const {
    return WithoutCarriageReturns(state_->raw[1]);
}

}  // namespace test_support
