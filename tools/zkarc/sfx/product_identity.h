// The identity of a vendor's product, read from its program file's version information: what
// an update program must find there to accept the installed product (zkarc sfx --product-from).
#pragma once

#include <string>

struct ProductIdentity {
    std::string file;     // the program file's name, without its directory (UTF-8)
    std::string block;    // the string block of its version information, as the file spells it
    std::string name;     // ProductName in that block (UTF-8)
    std::string version;  // ProductVersion in that block (UTF-8)
};

// Reads the identity of the program file at path. The string block is wantedBlock when that is
// not empty (eight hex digits, matched without regard to case); else the first block that the
// file's \VarFileInfo\Translation lists and that it has; else 040904B0 or 040904E4, the usual
// ones; else its first block. That block must hold ProductName and ProductVersion. false with
// the reason (naming the blocks the file has, when the one wanted is not among them).
bool ReadProductIdentity(const std::string& path, const std::string& wantedBlock,
                         ProductIdentity* identity, std::string* error);

// The query paths of the update program's check for a string block:
// "\StringFileInfo\BLOCK\ProductName" and "\StringFileInfo\BLOCK\ProductVersion".
std::string NameQueryFor(const std::string& block);
std::string VersionQueryFor(const std::string& block);

// The block of a query path made by NameQueryFor or VersionQueryFor; empty for any other path.
std::string BlockOfQuery(const std::string& query);
