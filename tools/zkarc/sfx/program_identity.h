// What an update program is made for, as zkarc reads it from the program's bytes: its build and
// the texts of its message table, among them the product it names and the check it makes.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "payload/program_file.h"
#include "pe/pe_resources.h"

struct ProgramIdentity {
    std::string build;                      // "POSIX", "Win32" or "Win64"
    std::map<uint32_t, std::string> texts;  // every message as the program reads it (UTF-8)
};

// Reads the identity of file, an update program of kind (not kNone): the Windows program's
// string table (its resources also into *resources when that is not null); the POSIX program's
// own table, which is zkarc's, with the texts it carries in its place. false with the reason
// when they cannot be read.
bool ReadProgramIdentity(std::span<const uint8_t> file, payload::ProgramKind kind,
                         ProgramIdentity* identity, std::string* error,
                         std::vector<pe::Resource>* resources = nullptr);

// The identity as lines of "Field:  value": the build, the display name, the product file, the
// product name and version it checks, the string block it checks them in, and the answer keys;
// control characters escaped.
std::string DescribeIdentity(const ProgramIdentity& identity);
// The product the program checks, on one line: its file, name in quotes and version
// (ACME.EXE "Acme" 2.10), as written; the base of a delta update's removals.
std::string DescribeProduct(const ProgramIdentity& identity);
