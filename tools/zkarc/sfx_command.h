// zkarc sfx: an update program from a stub (an update program of either build) and files,
// with the product identity of the stub's message table replaced by the options' texts.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "resources/message_ids.h"
#include "tools/zkarc/create_command.h"
#include "tools/zkarc/identity_texts.h"

struct SfxOptions {
    // How the files are packed, as create takes them (-v: a line per file as it is coded); its
    // archive, inMemory and alsoSkip are set from output when the files are packed.
    CreateOptions create;
    std::string output;
    std::string stub;
    std::map<uint32_t, std::string> texts;  // UTF-8, by message id
};

// The options that replace a message of the table.
struct IdentityOption {
    const char* name;
    uint32_t message;
    TextKind kind;
    const char* help;
};

inline constexpr IdentityOption kIdentityOptions[] = {
    {"--product-file", MessageProductFile, TextKind::FileName,
     "The installed product's program file whose version information is checked"},
    {"--product-name", MessageExpectedName, TextKind::Plain,
     "The ProductName that the product file must have"},
    {"--product-version", MessageExpectedVersion, TextKind::Plain,
     "The ProductVersion that the product file must have"},
    {"--display-name", MessageDisplayName, TextKind::Plain,
     "The product's name in the program's texts"},
    {"--update-for", MessageUpdateFor, TextKind::Format,
     "Introduction line 1, with %s for the display name"},
    {"--should-not-be-open", MessageShouldNotBeOpen, TextKind::Format,
     "Introduction line 2, with %s for the display name"},
    {"--run-from-directory", MessageRunFromDirectory, TextKind::Format,
     "Introduction line 3, with %s for the display name"},
};

int RunSfx(const SfxOptions& options);

// Decodes every entry of an archive in memory and checks its checksums. false with the
// reader's reason.
bool VerifyArchive(std::span<const uint8_t> archive, std::string* error);
