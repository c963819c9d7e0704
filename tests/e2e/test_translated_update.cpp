// Every text the update program can print comes from its message table: an update made with a
// translation of every message prints no text of the original on any path it takes, from the
// usage text to the undo of a killed run and a failed undo.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "install/journal.h"
#include "installation_fixture.h"
#include "payload/payload_test_support.h"
#include "resources/message_ids.h"
#include "support/run_journal.h"
#include "support/test_support.h"

namespace {

using archive_test::ReadText;
using archive_test::WriteText;
using test_support::Native;
using test_support::ProcessOptions;
using test_support::ProcessResult;
namespace fs = std::filesystem;

struct Original {
    uint32_t id;
    const char* name;
    const char* text;
};

constexpr Original kOriginals[] = {
#define ZK_MESSAGE(id, name, text) {id, #name, text},
#include "resources/messages.def"
#undef ZK_MESSAGE
};

// The messages that are no texts to print: the product check and the answer keys, which the
// update sets with options.
bool IsPrinted(uint32_t id) {
    switch (id) {
        case MessageDisplayName:
        case MessageNameQuery:
        case MessageVersionQuery:
        case MessageExpectedName:
        case MessageExpectedVersion:
        case MessageProductFile:
        case MessageAnswerKeys:
            return false;
        default:
            return true;
    }
}

// "~Name~" with each of the original's %s: a translation that keeps nothing of it.
std::string Translated(const Original& message) {
    std::string text = std::string("~") + message.name + "~";
    for (const char* at = message.text; (at = std::strstr(at, "%s")) != nullptr; at += 2) {
        text += " %s";
    }
    return text;
}

// The pieces of the original texts that a translated program must never print.
std::vector<std::string> OriginalPieces() {
    std::vector<std::string> pieces;
    for (const Original& message : kOriginals) {
        if (!IsPrinted(message.id)) continue;
        std::string text = message.text;
        size_t start = 0;
        for (;;) {
            const size_t end = text.find("%s", start);
            std::string piece = text.substr(start, end == std::string::npos ? end : end - start);
            const size_t first = piece.find_first_not_of(" \n");
            const size_t last = piece.find_last_not_of(" \n.");
            if (first != std::string::npos && last != std::string::npos && last >= first + 5) {
                pieces.push_back(piece.substr(first, last - first + 1));
            }
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
    return pieces;
}

class TranslatedUpdate : public e2e::Installation {
  protected:
    void SetUp() override {
        e2e::Installation::SetUp();
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(vendor()));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(vendor() + "\\DOCS"));
        ASSERT_TRUE(WriteText(vendor() + "\\WIDGET.INI", "[Widget]\n"));
        ASSERT_TRUE(WriteText(vendor() + "\\DOCS\\GUIDE.TXT", "guide\n"));
        std::string translation;
        for (const Original& message : kOriginals) {
            if (IsPrinted(message.id))
                translation += std::string(message.name) + "=" + Translated(message) + "\n";
        }
        ASSERT_TRUE(WriteText(vendor() + "\\all.txt", translation));
        MakeProgram(e2e::TamupdFile(), Program());
        MakeProgram(e2e::CrashableProgramFile(), dir_ / "faulty");
    }

    std::string vendor() const { return dir_ / "vendor"; }

    void MakeProgram(const std::string& stub, const std::string& output) {
        ProcessOptions options;
        options.program = e2e::ZkarcFile();
        options.arguments = {"sfx",
                             Native(output),
                             "WIDGET.INI",
                             "DOCS",
                             "--stub",
                             Native(stub),
                             "--display-name",
                             "Produkt 95",
                             "--product-file",
                             "TAMBERLY.EXE",
                             "--product-name",
                             "Tamberly",
                             "--product-version",
                             "1.00",
                             "--messages",
                             "all.txt",
                             "--answer-keys",
                             "JN"};
        options.workDir = vendor();
        const ProcessResult made = test_support::RunProcess(options);
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }

    void Install(const std::string& program) {
        ASSERT_TRUE(e2e::CopyFileBytes(program, Program()));
#ifndef _WIN32
        ::chmod(Native(Program()).c_str(), 0755);
#endif
    }

    // The journal of a killed run of the user's own in app(), in state, with WIDGET.INI's
    // installed file in its backup.
    void LeaveJournal(JournalState state, const std::string& text = "") {
        const std::string backup = test_journal::RunName("0.old");
        ASSERT_TRUE(WriteText(InApp(backup), "installed\n"));
        Journal journal = test_journal::JournalFor(Native(app()));
        journal.files.push_back(test_journal::ExistingTarget(
            "WIDGET.INI", test_journal::RunName("0.new"), backup, Native(InApp(backup))));
        const std::string name = JournalFileName(test_journal::kToken, state);
        ASSERT_TRUE(WriteText(InApp(name), text.empty() ? FormatJournal(journal) : text));
#ifndef _WIN32
        ::chmod(Native(InApp(name)).c_str(), 0600);
#endif
    }

    // Runs the program, and expects none of the original texts in what it prints.
    ProcessResult RunChecked(const std::string& what, ProcessOptions options) {
        const ProcessResult run = test_support::RunProcess(options);
        for (const std::string& piece : OriginalPieces()) {
            EXPECT_EQ(run.output.find(piece), std::string::npos)
                << what << ": \"" << piece << "\" in\n"
                << run.output;
        }
        return run;
    }
    ProcessResult RunChecked(const std::string& what, const std::string& input) {
        return RunChecked(what, Options(input));
    }
};

TEST_F(TranslatedUpdate, PrintsNoOriginalTextOnAnyPath) {
    ProcessOptions usage = Options();
    usage.arguments = {"/?"};
    EXPECT_NE(RunChecked("usage", usage).output.find("~UsageNote~"), std::string::npos);
    EXPECT_NE(RunChecked("no product", "j").output.find("~CannotConfirm~ Produkt 95"),
              std::string::npos);
    ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp("TAMBERLY.EXE")));
    EXPECT_NE(RunChecked("no answer", "").output.find("~NoAnswer~"), std::string::npos);
    ProcessOptions noInput = Options();
    noInput.noInput = true;
#ifdef _WIN32
    // Under Wine a child given no input handle finds none to read instead.
    const char* const noInputLine = "~NoAnswer~";
#else
    const char* const noInputLine = "~NoInputHandle~";
#endif
    EXPECT_NE(RunChecked("no input", noInput).output.find(noInputLine), std::string::npos);
    EXPECT_NE(RunChecked("updated", "j").output.find("~ExtractionSuccessful~"), std::string::npos);

    // A target that cannot be replaced: the entry fails, nothing changed.
    fs::remove(Native(InApp("WIDGET.INI")));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(InApp("WIDGET.INI")));
    EXPECT_NE(RunChecked("failed", "j").output.find("~NothingChanged~"), std::string::npos);
    fs::remove(Native(InApp("WIDGET.INI")));
    ASSERT_TRUE(WriteText(InApp("WIDGET.INI"), "new\n"));

    LeaveJournal(JournalState::InForce);
    EXPECT_NE(RunChecked("undone", "n").output.find("~EarlierUpdateUndone~"), std::string::npos);
    LeaveJournal(JournalState::Done);
    EXPECT_NE(RunChecked("completed", "n").output.find("~EarlierUpdateCompleted~"),
              std::string::npos);
    LeaveJournal(JournalState::InForce, "zk extraction journal 2\n");
    const ProcessResult damaged = RunChecked("damaged", "n");
    EXPECT_NE(damaged.output.find("~JournalDamaged~"), std::string::npos);
    EXPECT_NE(damaged.output.find("~JournalWayOut~"), std::string::npos);
    fs::remove(Native(InApp(JournalFileName(test_journal::kToken, JournalState::InForce))));

    // A failed undo: the renames of the journal (1), WIDGET.INI aside (2) and in (3), then
    // GUIDE.TXT aside (4, fails) and the restore of WIDGET.INI (5, fails).
    Install(dir_ / "faulty");
    ASSERT_TRUE(WriteText(InApp("DOCS\\GUIDE.TXT"), "installed\n"));
    {
        const e2e::ScopedVariable renames("ZK_FAIL_RENAMES", "4,5");
        const ProcessResult failed = RunChecked("failed undo", "j");
        EXPECT_NE(failed.output.find("~NotRestored~"), std::string::npos);
        EXPECT_NE(failed.output.find("~UndoPending~"), std::string::npos);
    }
    EXPECT_NE(RunChecked("finished undo", "n").output.find("~EarlierUpdateUndone~"),
              std::string::npos);
}

// A delta update names each file it removed, or the one it cannot remove, in translation too.
TEST_F(TranslatedUpdate, ADeltaUpdatePrintsNoOriginalText) {
    ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp("TAMBERLY.EXE")));
    ASSERT_TRUE(WriteText(InApp("OLD.TXT"), "old\n"));
    ASSERT_TRUE(test_support::MakeDirectoryOnDisk(InApp("OLD")));
    ASSERT_TRUE(WriteText(InApp("OLD\\KEPT.TXT"), "kept\n"));
    std::string error;
    ASSERT_TRUE(test_support::MakeDeltaUpdate(Native(Program()).c_str(),
                                              {"", {"OLD.TXT", "OLD"}, {}}, &error))
        << error;
    const ProcessResult refused = RunChecked("removal refused", "j");
    EXPECT_NE(refused.output.find("~RemovalRefused~ OLD"), std::string::npos);
    EXPECT_EQ(ReadText(InApp("OLD.TXT")), "old\n");

    ASSERT_TRUE(
        test_support::MakeDeltaUpdate(Native(Program()).c_str(), {"", {"OLD.TXT"}, {}}, &error))
        << error;
    EXPECT_NE(RunChecked("removed", "j").output.find("~Removed~ OLD.TXT"), std::string::npos);
    EXPECT_FALSE(test_support::Exists(InApp("OLD.TXT")));
}

}  // namespace
