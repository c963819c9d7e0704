// Running the update program with pipes, and making update programs, on Win32.
#include <windows.h>

#include <cstring>

#include "e2e_support.h"

namespace e2e {
namespace {

std::string Quoted(const std::string& word) {
    std::string quoted(1, '"');
    quoted.append(word);
    quoted.push_back('"');
    return quoted;
}

}  // namespace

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

ProcessResult RunProcess(const ProcessOptions& options) {
    ProcessResult result;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inputRead, inputWrite, outputRead, outputWrite;
    if (!::CreatePipe(&inputRead, &inputWrite, &inherit, 0)) return result;
    if (!::CreatePipe(&outputRead, &outputWrite, &inherit, 0)) return result;
    ::SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);

    std::string command = Quoted(options.argv0.empty() ? options.program : options.argv0);
    for (const std::string& argument : options.arguments) {
        command.push_back(' ');
        command.append(Quoted(argument));
    }
    std::vector<char> environment = EnvironmentWithTemp(options.tempDir);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = options.noInput ? INVALID_HANDLE_VALUE : inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    PROCESS_INFORMATION process = {};
    BOOL started = ::CreateProcessA(
        options.program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, environment.data(),
        options.workDir.empty() ? nullptr : options.workDir.c_str(), &startup, &process);
    ::CloseHandle(inputRead);
    ::CloseHandle(outputWrite);
    if (started) {
        DWORD written;
        if (!options.input.empty()) {
            ::WriteFile(inputWrite, options.input.data(), static_cast<DWORD>(options.input.size()),
                        &written, nullptr);
        }
    }
    ::CloseHandle(inputWrite);
    char buffer[4096];
    DWORD got;
    while (started && ::ReadFile(outputRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        result.output.append(buffer, got);
    }
    ::CloseHandle(outputRead);
    if (!started) return result;
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    result.exitCode = static_cast<int>(code);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    // The program prints in text mode.
    std::string text;
    for (size_t i = 0; i < result.output.size(); ++i) {
        if (result.output[i] == '\r' && i + 1 < result.output.size() &&
            result.output[i + 1] == '\n') {
            continue;
        }
        text.push_back(result.output[i]);
    }
    result.output = text;
    return result;
}

bool MakeUpdateProgram(const std::vector<uint8_t>& archive, const std::string& path) {
    if (!::CopyFileA(TamupdFile().c_str(), path.c_str(), FALSE)) return false;
    HANDLE update = ::BeginUpdateResourceA(path.c_str(), FALSE);
    if (update == nullptr) return false;
    // The language of the resource in resources/payload.rc: neutral.
    BOOL replaced =
        ::UpdateResourceA(update, "PAQFILE", "IDR_QFILE", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                          const_cast<uint8_t*>(archive.data()), static_cast<DWORD>(archive.size()));
    return ::EndUpdateResourceA(update, !replaced) && replaced;
}

}  // namespace e2e
