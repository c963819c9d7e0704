// zkarc sfx: packs the files as create does, checks that the archive decodes, and writes the
// stub with that archive and the replaced texts (Win32: as resources of a new resource
// section; POSIX: after the program, with the version 2 trailer). The output replaces an
// existing file only when it is complete.
#include "tools/zkarc/sfx_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "input/cp437.h"
#include "input/status.h"
#include "output/printable_name.h"
#include "payload/payload_trailer.h"
#include "payload/program_file.h"
#include "pe/pe_resources.h"
#include "pe/string_table.h"
#include "platform/interrupt.h"
#include "platform/temporary_directory.h"
#include "resources/message_table.h"
#include "tools/zkarc/console_reader.h"
#include "tools/zkarc/create_command.h"
#include "tools/zkarc/exit_status.h"
#include "tools/zkarc/update_program.h"
#include "tools/zkarc/user_paths.h"
#include "writer/volume_output.h"
#include "writer/writer.h"

namespace {

constexpr platform::InterruptOptions kInterrupts = {.noteQuit = false, .breakWaits = true};

int Fail(const std::string& message) {
    std::fprintf(stderr, "zkarc: %s\n", message.c_str());
    return kExitFatal;
}

const IdentityOption* OptionFor(uint32_t message) {
    for (const IdentityOption& option : kIdentityOptions) {
        if (option.message == message) return &option;
    }
    return nullptr;
}

// The stub's texts as its program would read them, by id (UTF-8).
struct StubTexts {
    std::map<uint32_t, std::string> texts;
    std::vector<pe::Resource> resources;  // Win32
    uint64_t programSize = 0;             // POSIX: the bytes before any payload
};

bool ReadStub(const std::vector<uint8_t>& stub, payload::ProgramKind kind, StubTexts* out,
              std::string* error) {
    if (kind == payload::ProgramKind::kWin32) {
        if (!pe::ReadResources(stub, &out->resources, error)) return false;
        for (const auto& [id, text] : pe::ReadStrings(out->resources)) {
            out->texts[id] = ToUtf8(text);
        }
        return true;
    }
    for (size_t i = 0; i < resources::MessageCount(); ++i) {
        const uint32_t id = resources::MessageIdAt(i);
        out->texts[id] = resources::MessageText(id);
    }
    out->programSize = stub.size();
    payload::CarriedPayload carried;
    const bool carries = payload::LocateCarriedPayload(stub, &carried);
    if (carries) out->programSize = carried.programSize;
    if (!payload::CheckElf(stub, out->programSize, error)) return false;
    if (carries) {
        std::vector<payload::CarriedText> texts;
        const auto block = std::span<const uint8_t>(stub).subspan(
            static_cast<size_t>(carried.texts.offset), static_cast<size_t>(carried.texts.size));
        if (!payload::ParseCarriedTexts(block, &texts)) {
            *error = "damaged payload trailer";
            return false;
        }
        for (const auto& text : texts) out->texts[text.id] = text.text;
    }
    return true;
}

// Why a stub is refused: the PE reader's reason for a damaged Windows program.
std::string StubRefusal(const std::vector<uint8_t>& stub) {
    std::vector<pe::Resource> resources;
    std::string reason;
    if (stub.size() >= 2 && stub[0] == 'M' && stub[1] == 'Z' &&
        !pe::ReadResources(stub, &resources, &reason)) {
        return reason;
    }
    return "not one of our update programs (tamupd of the Win32 or POSIX build)";
}

// Packs the inputs exactly as create does (what it skips and warns about, its -v lines) into
// memory. *status is create's exit status; false when no archive was made.
bool PackArchive(const SfxOptions& options, InMemory* archive, int* status) {
    CreateOptions create = options.create;
    create.archive = options.output;
    create.inMemory = archive;
    create.alsoSkip = std::filesystem::path(options.output);
    *status = RunCreate(create);
    return *status == kExitOk || *status == kExitWarnings;
}

bool BuildWin32(const std::vector<uint8_t>& stub, StubTexts& read,
                const std::map<uint32_t, std::string>& texts, const std::vector<uint8_t>& archive,
                std::vector<uint8_t>* out, bool* droppedSignature, std::string* error) {
    auto& resources = read.resources;
    const auto type = pe::Named("PAQFILE");
    const auto name = pe::Named("IDR_QFILE");
    uint32_t language = 0;  // neutral, as resources/payload.rc gives it
    for (const auto& resource : resources) {
        if (resource.type == pe::Numbered(pe::kStringTableType)) {
            language = resource.language;
            break;
        }
    }
    bool replaced = false;
    for (auto& resource : resources) {
        if (resource.type == type && resource.name == name) {
            resource.data = archive;
            replaced = true;
        }
    }
    if (!replaced) {
        pe::Resource payload;
        payload.type = type;
        payload.name = name;
        payload.language = language;
        payload.data = archive;
        resources.push_back(std::move(payload));
    }
    for (const auto& [id, text] : texts) {
        pe::SetString(&resources, id, ToUtf16(text), language);
    }
    pe::WriteReport report;
    if (!pe::WriteResources(stub, resources, out, &report, error)) return false;
    *droppedSignature = report.droppedSignature;
    // Read back what was written: the archive and every text must be there as given.
    std::vector<pe::Resource> check;
    if (!pe::ReadResources(*out, &check, error)) return false;
    const auto* payload = pe::FindResource(check, type, name);
    const auto strings = pe::ReadStrings(check);
    bool same = payload != nullptr && payload->data == archive;
    for (const auto& [id, text] : texts) {
        auto found = strings.find(id);
        same = same && found != strings.end() && found->second == ToUtf16(text);
    }
    if (!same) *error = "the resources read back differ from those written";
    return same;
}

// Writes bytes to a temporary file beside path and renames it over path.
// Writes the program to a new temporary file of its own beside path (never through a link
// planted there) and renames it over path only when complete.
bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes, bool executable,
                    std::string* error) {
    VolumeOutput output;
    std::vector<std::string> names;
    if (!output.Open(ToSystemPath(path), 0, error) || !output.Write(bytes, error)) return false;
    if (executable && !platform::MakeExecutable(output.file())) {
        *error = "cannot make it executable";
        return false;
    }
    return output.Finish(error) && output.Commit(false, &names, error);
}

}  // namespace

bool VerifyArchive(std::span<const uint8_t> archive, std::string* error) {
    std::vector<uint8_t> bytes(archive.begin(), archive.end());
    // The reader reads files: the archive goes to a private temporary file first.
    std::string base;
    if (!platform::FindTemporaryDirectory(&base, error)) return false;
    platform::PrivateTemporaryFile staged;
    if (!staged.Create(base.c_str(), "VERIFY.Q")) {
        *error = "cannot write a temporary file to check the archive";
        return false;
    }
    const int32_t written =
        platform::WriteFile(staged.file(), bytes.data(), static_cast<uint32_t>(bytes.size()));
    staged.CloseForReading();
    if (written < 0 || static_cast<size_t>(written) != bytes.size()) {
        *error = "cannot write a temporary file to check the archive";
        return false;
    }
    ConsoleReader reader(false);
    reader.singleVolume = true;
    reader.Open(staged.ReadingPath());
    int32_t result = reader.status;
    if (result == StatusOk && reader.entryCount > 0) result = reader.Test(-1);
    reader.Close();
    if (result != StatusOk) {
        *error = std::string("the archive does not decode: ") + StatusText(result) + " (" +
                 StatusName(result) + ")";
        return false;
    }
    return true;
}

int RunSfx(const SfxOptions& options) {
    const platform::InterruptGuard interrupts(kInterrupts);
    const std::string& output = options.output;
    std::string error;
    std::vector<uint8_t> stub;
    if (!payload::ReadWholeFile(options.stub.c_str(), &stub, &error)) return Fail(error);
    const payload::ProgramKind kind = payload::KindOfProgram(stub);
    if (kind == payload::ProgramKind::kNone) return Fail(options.stub + ": " + StubRefusal(stub));
    StubTexts read;
    if (!ReadStub(stub, kind, &read, &error)) return Fail(options.stub + ": " + error);

    for (const auto& [id, text] : options.texts) {
        const IdentityOption* option = OptionFor(id);
        const TextKind textKind = option != nullptr ? option->kind : TextKind::Plain;
        const std::string name = option != nullptr ? option->name : "message " + std::to_string(id);
        if (!CheckText(text, textKind, read.texts[id], &error)) {
            return Fail("cannot make " + output + ": " + name + " \"" +
                        EscapeControlCharacters(text) + "\" " + error);
        }
    }

    InMemory packed;
    int packStatus = kExitOk;
    if (!PackArchive(options, &packed, &packStatus)) return packStatus;
    const std::vector<uint8_t>& archive = packed.bytes;
    const size_t entryCount = packed.entries;
    if (!VerifyArchive(archive, &error)) return Fail("cannot make " + output + ": " + error);
    if (platform::Interrupted()) return Fail("interrupted; no update program written");

    std::vector<uint8_t> program;
    bool droppedSignature = false;
    if (kind == payload::ProgramKind::kWin32) {
        if (!BuildWin32(stub, read, options.texts, archive, &program, &droppedSignature, &error)) {
            return Fail(options.stub + ": " + error);
        }
    } else {
        std::map<uint32_t, std::string> carried;
        for (const auto& [id, text] : read.texts) {
            const char* own = resources::MessageText(id);
            if (own == nullptr || text != own) carried[id] = text;
        }
        for (const auto& [id, text] : options.texts) carried[id] = text;
        std::vector<payload::CarriedText> texts;
        for (const auto& [id, text] : carried) texts.push_back({id, text});
        program.assign(stub.begin(), stub.begin() + static_cast<ptrdiff_t>(read.programSize));
        const auto payload = payload::MakeCarriedPayload(archive, texts);
        program.insert(program.end(), payload.begin(), payload.end());
    }
    if (droppedSignature) {
        std::fprintf(stderr, "zkarc: warning: %s is signed; %s is not (its signature is dropped)\n",
                     options.stub.c_str(), output.c_str());
    }

    // A POSIX program must run; a Win32 one has no such bit.
    if (!WriteReplacing(output, program, kind != payload::ProgramKind::kWin32, &error)) {
        return Fail("cannot write " + output + ": " + error);
    }
    std::printf("%s: update program (%s) with %llu entries, %llu bytes of archive\n",
                output.c_str(), kind == payload::ProgramKind::kWin32 ? "Win32" : "POSIX",
                static_cast<unsigned long long>(entryCount),
                static_cast<unsigned long long>(archive.size()));
    return packStatus;
}
