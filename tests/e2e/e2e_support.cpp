#include "e2e_support.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "support/test_support.h"

namespace e2e {
namespace {

// A path of the build machine in the system form of this build: backslashes, and on Win32
// the drive through which Wine shows the build machine's root.
std::string FromBuildMachine(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
#ifdef _WIN32
    return "Z:" + path;
#else
    return path;
#endif
}

}  // namespace

const char* const kBanner =
    "\nWelcome to the Halvorn Self Extractor.\n"
    "Copyright (C) 1995 Halvorn. All rights reserved.\n\n";
const char* const kIntroduction =
    "\nWelcome to the Halvorn Self Extractor.\n"
    "Copyright (C) 1995 Halvorn. All rights reserved.\n\n"
    "This file contains an update to Tamberly 95.\n"
    "Tamberly 95 should not be open when you run this file.\n"
    "Run this file from the directory containing Tamberly 95.\n\n"
    "Do you want to continue? (Y/N)\n";
const char* const kSuccess = "File extraction successful.\n";
const char* const kStagingFailed = "File extraction failed.\n";
const char* const kNothingChanged = "No installed file was changed.\n";
const char* const kRolledBack =
    "An interrupted update was undone: the installed files are as they were before it.\n";
const char* const kNotConfirmed = "Unable to confirm Tamberly 95 version info.\n";
const char* const kNoAnswer = "No answer could be read.\n";

std::string TamupdFile() {
    return FromBuildMachine(ZK_TAMUPD);
}
std::string CrashableProgramFile() {
    return FromBuildMachine(ZK_TAMUPD_CRASH);
}

std::string StubFile() {
    return FromBuildMachine(ZK_TAMUPD_STUB);
}
std::string ProductFile(const std::string& variant) {
    return FromBuildMachine(std::string(ZK_PRODUCT_DIR) + "/" + variant + "/TAMBERLY.EXE");
}
std::string ProductDirFile(const std::string& relative) {
    return FromBuildMachine(std::string(ZK_PRODUCT_DIR) + "/" + relative);
}
std::string ZkarcFile() {
    return FromBuildMachine(ZK_ZKARC_FILE);
}
std::string PayloadSourceDir() {
    return FromBuildMachine(ZK_PAYLOAD_DIR);
}

std::vector<std::string> PayloadNames() {
    std::vector<std::string> names;
    std::stringstream list(ZK_PAYLOAD_FILES);
    std::string name;
    while (std::getline(list, name, '|')) {
        for (char& c : name) {
            if (c == '/') c = '\\';
        }
        names.push_back(name);
    }
    return names;
}

std::string Shown(std::string name) {
#ifndef _WIN32
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
#endif
    return name;
}

std::string SuccessReport() {
    std::string report;
    for (const std::string& name : PayloadNames()) report += Shown(name) + "\n";
    return report + kSuccess;
}

bool CopyFileBytes(const std::string& from, const std::string& to) {
    std::vector<uint8_t> bytes;
    return test_support::ReadBytes(from, bytes) && test_support::WriteBytes(to, bytes);
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!test_support::ReadBytes(path, bytes)) bytes.clear();
    return bytes;
}

}  // namespace e2e
