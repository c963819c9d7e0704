// A vendor's update made with zkarc sfx from the update program this build makes: files and
// the identity "Acme Widget 2" (ACME.EXE, product "Acme", version "2.10") give a program that
// accepts the stand-in ACME.EXE, refuses the stand-in TAMBERLY.EXE, and extracts exactly the
// vendor's files with their dates. zkarc lists and tests update programs; the inputs that
// zkarc sfx refuses leave no output behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive_test_support.h"
#include "e2e_support.h"
#include "exit_codes.h"
#include "installation_fixture.h"
#include "payload/payload_trailer.h"
#include "pe/pe_image.h"
#include "pe/pe_resources.h"
#include "pe/string_table.h"
#include "support/test_support.h"

namespace {

using e2e::ScopedVariable;

using test_support::Exists;
using test_support::Native;
using test_support::ProcessResult;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

using e2e::kZkarcFatal;
using e2e::kZkarcUsage;

// Flag and value pairs for zkarc sfx; RefusesBadInputWithOneLineAndNoOutput replaces the value at
// index 1 (display name) and index 3 (product file), so the order of these pairs matters.
const std::vector<std::string> kIdentity = {
    "--display-name", "Acme Widget 2", "--product-file",    "ACME.EXE",
    "--product-name", "Acme",          "--product-version", "2.10"};

// The expected screen up to the question for a given display name; it is used for both "Acme
// Widget 2" and the renamed "Acme Widget 3".
std::string Introduction(const std::string& name) {
    return std::string(e2e::kBanner) + "This file contains an update to " + name + ".\n" + name +
           " should not be open when you run this file.\n" +
           "Run this file from the directory containing " + name + ".\n\n" +
           "Do you want to continue? (Y/N)\n";
}

// Fixture holding a vendor directory with two dated files beside the installation. zkarc runs
// inside that directory, so the relative inputs WIDGET.INI and DOCS resolve there. Standard error
// is captured separately so that refusals can be checked line by line.
class VendorUpdate : public e2e::Installation {
  protected:
    void SetUp() override {
        e2e::Installation::SetUp();
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(vendor()));
        ASSERT_TRUE(test_support::MakeDirectoryOnDisk(vendor() + "\\DOCS"));
        // WIDGET.INI is 22 bytes ("[Widget]\n" is 9, "Version=2.10\n" is 13) and GUIDE.TXT is
        // 20000 bytes. Together they give the "20022 bytes" that ListsAndTestsUpdatePrograms
        // expects.
        WriteDated("WIDGET.INI", TextBytes("[Widget]\nVersion=2.10\n"), 72);
        WriteDated("DOCS\\GUIDE.TXT", test_support::PatternBytes(20000, 7), 24 * 40);
    }

    static std::vector<uint8_t> TextBytes(const std::string& text) {
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    // A vendor file whose date lies hoursAgo in the past, on an even second.
    void WriteDated(const std::string& name, const std::vector<uint8_t>& bytes, int hoursAgo) {
        const std::string path = vendor() + "\\" + name;
        ASSERT_TRUE(test_support::WriteBytes(path, bytes));
        // The file's current time is moved back by hoursAgo. For WIDGET.INI that is 72 hours, and
        // for GUIDE.TXT it is 24 * 40 hours, which is 40 days.
        auto when = fs::last_write_time(Native(path)) - std::chrono::hours(hoursAgo);
        auto seconds = std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
        // Drops an odd second: a time at 1001 s past the epoch becomes 1000 s. The dates therefore
        // lie on the even seconds the extracted files are compared against.
        when = fs::file_time_type(std::chrono::seconds(seconds - seconds % 2));
        fs::last_write_time(Native(path), when);
        // Every name recorded here is checked after extraction, so a file written without
        // WriteDated would go unchecked.
        vendorFiles_.push_back(name);
    }

    std::string vendor() const { return dir_ / "vendor"; }

    ProcessResult Zkarc(const std::vector<std::string>& arguments) {
        test_support::ProcessOptions options;
        options.program = e2e::ZkarcFile();
        options.arguments = arguments;
        options.workDir = vendor();
        options.separateErrors = true;
        return test_support::RunProcess(options);
    }

    // zkarc sfx OUTPUT WIDGET.INI DOCS --stub STUB options...
    ProcessResult Sfx(const std::string& output, const std::string& stub,
                      const std::vector<std::string>& options = kIdentity) {
        // The stub and output are given as native paths. The inputs stay relative to vendor(), the
        // working directory of Zkarc.
        std::vector<std::string> arguments = {"sfx",  Native(output), "WIDGET.INI",
                                              "DOCS", "--stub",       Native(stub)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return Zkarc(arguments);
    }

    // Builds the update program at Program() from the build's own update program as stub. A
    // nonzero status stops the test, with both output streams shown.
    void MakeProgram(const std::vector<std::string>& options = kIdentity) {
        ProcessResult made = Sfx(Program(), e2e::TamupdFile(), options);
        ASSERT_EQ(made.exitCode, 0) << made.output << made.errors;
    }

    // Copies the vendor's product file in as ACME.EXE. The translated test passes another product
    // file through from.
    void InstallAcme(const std::string& from = e2e::ProductDirFile("acme/ACME.EXE")) {
        ASSERT_TRUE(e2e::CopyFileBytes(from, InApp("ACME.EXE")));
    }

    std::vector<std::string> vendorFiles_;
};

TEST_F(VendorUpdate, ExtractsExactlyTheVendorsFilesWithTheirDates) {
    MakeProgram();
    InstallAcme();
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, Introduction("Acme Widget 2") + "WIDGET.INI\n" +
                              e2e::Shown("DOCS\\GUIDE.TXT") + "\n" + e2e::kSuccess);
    EXPECT_EQ(run.exitCode, e2e::kExitSuccess);
    // Each vendor file must arrive byte for byte and with the same date. The dates are compared
    // exactly, relying on the even whole seconds WriteDated set.
    for (const std::string& name : vendorFiles_) {
        const std::string source = vendor() + "\\" + name;
        EXPECT_EQ(e2e::FileBytes(InApp(name)), e2e::FileBytes(source)) << name;
        EXPECT_EQ(fs::last_write_time(Native(InApp(name))), fs::last_write_time(Native(source)))
            << name;
    }
    // None of the default payload's names may appear, so the vendor's archive replaced the
    // built-in one rather than being added to it.
    for (const std::string& name : e2e::PayloadNames()) EXPECT_FALSE(Exists(InApp(name))) << name;
}

TEST_F(VendorUpdate, RefusesTheOtherProductNamingTheNewDisplayName) {
    struct Case {
        const char* what;
        const char* installedAs;
    };
    // Case one puts Tamberly's product under the vendor's name. Case two leaves ACME.EXE absent,
    // with only TAMBERLY.EXE present.
    const Case cases[] = {{"TAMBERLY.EXE in place of ACME.EXE", "ACME.EXE"},
                          {"only TAMBERLY.EXE", "TAMBERLY.EXE"}};
    MakeProgram();
    for (const Case& c : cases) {
        ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp(c.installedAs)));
        ProcessResult run = Run("y");
        EXPECT_EQ(run.output,
                  Introduction("Acme Widget 2") + "Unable to confirm Acme Widget 2 version info.\n")
            << c.what;
        EXPECT_EQ(run.exitCode, e2e::kExitNotConfirmed) << c.what;
        EXPECT_FALSE(Exists(InApp("WIDGET.INI"))) << c.what;
        // Removing the copied file keeps the first case's ACME.EXE from being present in the
        // second case.
        fs::remove(Native(InApp(c.installedAs)));
    }
}

// A vendor's own product file gives the check (its string block included), and a whole
// translation with its own answer keys replaces the texts: the update installs onto that
// product only, and speaks the vendor's language when it refuses.
TEST_F(VendorUpdate, TranslatedUpdateFromTheProductsFileInstallsOnlyOntoThatProduct) {
    const std::string translation = vendor() + "\\de.txt";
    ASSERT_TRUE(test_support::WriteBytes(
        translation, TextBytes("# Acme Widget 2, deutsch\n"
                               "UpdateFor=Update fuer %s.\n"
                               "Question=Fortfahren? (J/N)\n"
                               "ExtractionSuccessful=Fertig.\n"
                               "CannotConfirm=Version von %s nicht bestaetigt.\n")));
    // The same translation is tried against two product files. Each pass ends by deleting what it
    // installed, so the next pass starts from an empty app directory.
    for (const char* product : {"acme_unicode", "acme_german"}) {
        SCOPED_TRACE(product);
        const std::string productFile = e2e::ProductDirFile(std::string(product) + "/ACME.EXE");
        MakeProgram({"--display-name", "Acme Widget 2", "--product-from", Native(productFile),
                     "--banner", "Acme Widget 2 Update\\n", "--messages", Native(translation),
                     "--answer-keys", "JN"});
        // No product, then a Tamberly product under the vendor's file name: refused.
        for (const bool tamberly : {false, true}) {
            // On the first pass no ACME.EXE exists at all. On the second, Tamberly's product bytes
            // sit under the vendor's file name; both must be refused in German.
            if (tamberly) {
                ASSERT_TRUE(e2e::CopyFileBytes(e2e::ProductFile("right"), InApp("ACME.EXE")));
            }
            // "j" is the yes key given by --answer-keys JN. The refusal comes after the answer, in
            // the translated CannotConfirm text with %s filled by the display name.
            ProcessResult run = Run("j");
            EXPECT_EQ(run.exitCode, e2e::kExitNotConfirmed) << run.output;
            EXPECT_THAT(run.output, HasSubstr("Version von Acme Widget 2 nicht bestaetigt.\n"));
            EXPECT_FALSE(Exists(InApp("WIDGET.INI")));
        }
        // Only the product file the program was built from is accepted. The banner's "\n" escape
        // must appear as a real line break at the start of the output.
        InstallAcme(productFile);
        ProcessResult run = Run("j");
        EXPECT_EQ(run.exitCode, e2e::kExitSuccess) << run.output;
        EXPECT_THAT(run.output, testing::StartsWith("Acme Widget 2 Update\n"));
        EXPECT_THAT(run.output, HasSubstr("Update fuer Acme Widget 2.\n"));
        EXPECT_THAT(run.output, HasSubstr("Fortfahren? (J/N)\n"));
        EXPECT_THAT(run.output, HasSubstr("Fertig.\n"));
        EXPECT_EQ(e2e::FileBytes(InApp("WIDGET.INI")), e2e::FileBytes(vendor() + "\\WIDGET.INI"));
        fs::remove_all(Native(InApp("DOCS")));
        fs::remove(Native(InApp("WIDGET.INI")));
        fs::remove(Native(InApp("ACME.EXE")));
    }
}

// With SOURCE_DATE_EPOCH, a rebuild from files with other dates (a fresh checkout) in another
// time zone gives the same bytes.
TEST_F(VendorUpdate, SourceDateEpochGivesTheSameProgramFromOtherDatesInAnotherZone) {
    const ScopedVariable epoch("SOURCE_DATE_EPOCH", "1700000000");
    std::vector<uint8_t> first;
    // The first build runs with TZ UTC0 and the second with XST-9, both under the same
    // SOURCE_DATE_EPOCH.
    for (const char* zone : {"UTC0", "XST-9"}) {
        const ScopedVariable timeZone("TZ", zone);
        MakeProgram();
        // first is empty only after the first build. The file dates are then moved 7 hours later,
        // so the second build sees other dates as well as another zone.
        if (first.empty()) {
            first = e2e::FileBytes(Program());
            ASSERT_FALSE(first.empty());
            // Other dates, still after the epoch, as a later checkout gives them.
            for (const std::string& name : vendorFiles_) {
                const fs::path path = Native(vendor() + "\\" + name);
                fs::last_write_time(path, fs::last_write_time(path) + std::chrono::hours(7));
            }
        }
    }
    // Both builds write to Program(), so this compares the second build with the bytes kept from
    // the first.
    EXPECT_TRUE(e2e::FileBytes(Program()) == first);
}

TEST_F(VendorUpdate, CarriesTheArchiveAndTextsInTheProgramFile) {
    MakeProgram();
    // create with the same inputs gives the reference archive that the program must carry
    // unchanged.
    ProcessResult created = Zkarc({"create", Native(dir_ / "plain.q"), "WIDGET.INI", "DOCS"});
    ASSERT_EQ(created.exitCode, 0) << created.errors;
    const std::vector<uint8_t> archive = e2e::FileBytes(dir_ / "plain.q");
    const std::vector<uint8_t> program = e2e::FileBytes(Program());
    ASSERT_FALSE(archive.empty());
#ifdef _WIN32
    // On Windows the archive is a named resource and the texts are a string table. The vendor's
    // strings replace their entries, and entry 2 keeps the stub's wording.
    std::vector<pe::Resource> resources;
    std::string error;
    ASSERT_TRUE(pe::ReadResources(program, &resources, &error)) << error;
    const auto* payload = pe::FindResource(resources, pe::Named("PAQFILE"), pe::Named("IDR_QFILE"));
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->data, archive);
    const auto strings = pe::ReadStrings(resources);
    EXPECT_EQ(strings.at(5), u"Acme Widget 2");
    EXPECT_EQ(strings.at(15), u"Acme");
    EXPECT_EQ(strings.at(16), u"2.10");
    EXPECT_EQ(strings.at(17), u"ACME.EXE");
    EXPECT_EQ(strings.at(2), u"This file contains an update to %s.\n");  // kept
#else
    // Elsewhere the payload is located from the program's bytes. The archive must sit at the
    // recorded offset with the recorded size, and exactly these four texts are carried.
    payload::CarriedPayload where;
    ASSERT_TRUE(payload::LocateCarriedPayload(program, &where));
    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), program.begin() + where.archive.offset));
    EXPECT_EQ(where.archive.size, archive.size());
    std::vector<payload::CarriedText> texts;
    ASSERT_TRUE(payload::ParseCarriedTexts(
        std::span<const uint8_t>(program).subspan(where.texts.offset, where.texts.size), &texts));
    std::vector<std::pair<uint32_t, std::string>> got;
    for (const auto& text : texts) got.emplace_back(text.id, text.text);
    EXPECT_EQ(got, (std::vector<std::pair<uint32_t, std::string>>{
                       {5, "Acme Widget 2"}, {15, "Acme"}, {16, "2.10"}, {17, "ACME.EXE"}}));
#endif
}

// The archive that a program made by zkarc sfx carries.
std::vector<uint8_t> CarriedArchive(const std::vector<uint8_t>& program) {
#ifdef _WIN32
    std::vector<pe::Resource> resources;
    std::string error;
    EXPECT_TRUE(pe::ReadResources(program, &resources, &error)) << error;
    const auto* payload = pe::FindResource(resources, pe::Named("PAQFILE"), pe::Named("IDR_QFILE"));
    return payload ? payload->data : std::vector<uint8_t>();
#else
    payload::CarriedPayload where;
    if (!payload::LocateCarriedPayload(program, &where)) return {};
    const auto start = program.begin() + static_cast<std::ptrdiff_t>(where.archive.offset);
    return std::vector<uint8_t>(start, start + static_cast<std::ptrdiff_t>(where.archive.size));
#endif
}

// The options sfx shares with create pack the files as create packs them: the same archive
// bytes, and with -v the same line per file.
TEST_F(VendorUpdate, PacksWithTheOptionsItSharesWithCreate) {
    // Each option list is passed to both create and sfx. The three lists differ in table size,
    // level and -v.
    const std::vector<std::vector<std::string>> cases = {
        {"-t", "10", "--comment", "from the vendor", "-1"},
        {"--table-size", "13", "-v", "--best"},
        {"-3", "-9", "-v"},
    };
    int run = 0;
    for (const auto& options : cases) {
        const std::string shown = std::to_string(run);
        const std::string archive = dir_ / ("plain" + std::to_string(run) + ".q");
        // run is used for the names and then incremented, so the files are plain0.q to plain2.q;
        // the check after the loop depends on this.
        const std::string program = dir_ / ("program" + std::to_string(run++));
        std::vector<std::string> create = {"create", Native(archive), "WIDGET.INI", "DOCS"};
        create.insert(create.end(), options.begin(), options.end());
        const ProcessResult created = Zkarc(create);
        ASSERT_EQ(created.exitCode, 0) << shown << created.errors;
        std::vector<std::string> sfx = kIdentity;
        sfx.insert(sfx.end(), options.begin(), options.end());
        const ProcessResult made = Sfx(program, e2e::TamupdFile(), sfx);
        ASSERT_EQ(made.exitCode, 0) << shown << made.errors;

        const std::vector<uint8_t> packed = CarriedArchive(e2e::FileBytes(program));
        ASSERT_FALSE(packed.empty()) << shown;
        EXPECT_EQ(packed, e2e::FileBytes(archive)) << shown;
        // create's lines without its summary line come first in sfx's output.
        const std::string lines =
            created.output.substr(0, created.output.rfind('\n', created.output.size() - 2) + 1);
        ASSERT_EQ(made.output.substr(0, lines.size()), lines) << shown;
        // Then only its own line and the identity it wrote.
        const std::string rest = made.output.substr(lines.size());
        EXPECT_THAT(rest, ::testing::StartsWith(Native(program) + ": update program")) << shown;
        EXPECT_THAT(rest, HasSubstr("\nDisplay name:    Acme Widget 2\n")) << shown;
        // No line after sfx's own line may begin with "a ", so the per-file lines appear only
        // once.
        EXPECT_EQ(rest.find("\na "), std::string::npos) << shown << made.output;
        // Per-file lines appear exactly when -v is among the options.
        EXPECT_EQ(lines.empty(), std::find(options.begin(), options.end(), "-v") == options.end())
            << shown << created.output;
    }
    // The options differ in what they make.
    EXPECT_NE(e2e::FileBytes(dir_ / "plain0.q"), e2e::FileBytes(dir_ / "plain1.q"));
    EXPECT_NE(e2e::FileBytes(dir_ / "plain1.q"), e2e::FileBytes(dir_ / "plain2.q"));
}

#ifndef _WIN32
// An input that cannot be stored (a pipe among the vendor's files) is skipped with its warning,
// the program is written without it, and the exit status says so (1), as create's does; -C
// reads the inputs from the directory given.
TEST_F(VendorUpdate, ASkippedInputIsWrittenWithTheWarningsStatus) {
    // A named pipe inside DOCS cannot be stored. Its warning names it by its stored path with a
    // forward slash.
    ASSERT_EQ(mkfifo(Native(vendor() + "\\DOCS\\PIPE").c_str(), 0600), 0);
    const ProcessResult made = Sfx(Program(), e2e::TamupdFile());
    EXPECT_EQ(made.exitCode, 1) << made.errors;
    EXPECT_THAT(made.errors, HasSubstr("DOCS/PIPE: a special file"));
    ASSERT_TRUE(test_support::Exists(Program()));
    const ProcessResult listed = Zkarc({"l", Native(Program())});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_THAT(listed.output, HasSubstr("DOCS/GUIDE.TXT"));
    EXPECT_THAT(listed.output, ::testing::Not(HasSubstr("PIPE")));

    // -C changes the directory the inputs are read from. zkarc runs from the parent here, so
    // WIDGET.INI is found only through -C.
    std::vector<std::string> moved = {
        "sfx",    Native(dir_ / "moved"),   "-C", Native(vendor()), "WIDGET.INI",
        "--stub", Native(e2e::TamupdFile())};
    moved.insert(moved.end(), kIdentity.begin(), kIdentity.end());
    test_support::ProcessOptions options;
    options.program = e2e::ZkarcFile();
    options.arguments = moved;
    options.workDir = dir_.path();
    options.separateErrors = true;
    const ProcessResult fromDirectory = test_support::RunProcess(options);
    EXPECT_EQ(fromDirectory.exitCode, 0) << fromDirectory.errors;
    const ProcessResult movedList = Zkarc({"l", Native(dir_ / "moved")});
    EXPECT_THAT(movedList.output, HasSubstr(" WIDGET.INI\n"));
}

// Packaging tools strip the programs they ship: a stripped update program still installs the
// vendor's files and still reads with zkarc.
TEST_F(VendorUpdate, AStrippedProgramStillInstalls) {
    MakeProgram();
    const std::vector<uint8_t> made = e2e::FileBytes(Program());
    // Both tools run one after the other on the same file. The test is skipped if either returns
    // nonzero.
    for (const char* tool : {"objcopy --strip-debug", "strip"}) {
        SCOPED_TRACE(tool);
        const std::string command = std::string(tool) + " " + Native(Program()) + " 2>/dev/null";
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << tool << " is not installed";
    }
    // Differing bytes show the tools removed something, so the install below runs on a changed
    // file.
    ASSERT_NE(e2e::FileBytes(Program()), made);  // strip took something away
    ProcessResult test = Zkarc({"test", Native(Program())});
    EXPECT_EQ(test.exitCode, 0) << test.output << test.errors;
    InstallAcme();
    ProcessResult run = Run("y");
    EXPECT_EQ(run.exitCode, e2e::kExitSuccess) << run.output;
    for (const std::string& name : vendorFiles_) {
        EXPECT_EQ(e2e::FileBytes(InApp(name)), e2e::FileBytes(vendor() + "\\" + name)) << name;
    }
}
#endif

TEST_F(VendorUpdate, ListsAndTestsUpdatePrograms) {
    MakeProgram();
    ProcessResult list = Zkarc({"list", "--stored-names", Native(Program())});
    EXPECT_EQ(list.exitCode, 0) << list.errors;
    EXPECT_THAT(list.output, HasSubstr("WIDGET.INI"));
    EXPECT_THAT(list.output, HasSubstr("DOCS\\GUIDE.TXT"));
    // --stored-names shows names as stored, with the backslash in DOCS\GUIDE.TXT.
    EXPECT_THAT(list.output, HasSubstr("2 entries"));
    ProcessResult test = Zkarc({"test", Native(Program())});
    EXPECT_EQ(test.exitCode, 0) << test.errors;
    EXPECT_THAT(test.output, HasSubstr("2 entries, 20022 bytes: all OK"));
    // The update program of the build, with the default payload.
    ProcessResult builtList = Zkarc({"list", Native(e2e::TamupdFile())});
    EXPECT_EQ(builtList.exitCode, 0) << builtList.errors;
    EXPECT_THAT(builtList.output, HasSubstr("README.TXT"));
    // extract writes into its own -d directory, away from the app directory, and the result is
    // compared with the vendor's source.
    ProcessResult extract = Zkarc({"extract", Native(Program()), "-d", Native(dir_ / "out")});
    EXPECT_EQ(extract.exitCode, 0) << extract.errors;
    EXPECT_EQ(e2e::FileBytes(dir_ / "out\\WIDGET.INI"), e2e::FileBytes(vendor() + "\\WIDGET.INI"));
    // Nothing is left in the temporary directory by the staged archive.
    ProcessResult other = Zkarc({"list", Native(e2e::ProductDirFile("acme/ACME.EXE"))});
    EXPECT_NE(other.exitCode, 0);
    EXPECT_THAT(other.errors, HasSubstr("ACME.EXE"));
}

TEST_F(VendorUpdate, AFinishedProgramAsStubIsReplacedNotAddedTo) {
    MakeProgram();
    const std::string again = dir_ / "again";
    // Using the finished program as stub must produce identical bytes, which shows its earlier
    // payload was replaced and not added to.
    ProcessResult made = Sfx(again, Program());
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(e2e::FileBytes(again), e2e::FileBytes(Program()));
    // Another name only: the rest of the identity stays the stub's.
    const std::string renamed = dir_ / "renamed";
    // Only --display-name is given; the product check and the other texts come from the stub.
    // Equal sizes show nothing was appended.
    made = Sfx(renamed, Program(), {"--display-name", "Acme Widget 3"});
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_EQ(e2e::FileBytes(renamed).size(), e2e::FileBytes(Program()).size());
    ASSERT_TRUE(e2e::CopyFileBytes(renamed, Program()));
#ifndef _WIN32
    ::chmod(Native(Program()).c_str(), 0755);
#endif
    // The copied program must still pass the product check taken over from the stub, and it
    // introduces itself with the new name.
    InstallAcme();
    ProcessResult run = Run("y");
    EXPECT_EQ(run.output, Introduction("Acme Widget 3") + "WIDGET.INI\n" +
                              e2e::Shown("DOCS\\GUIDE.TXT") + "\n" + e2e::kSuccess);
}

#ifdef _WIN32
TEST_F(VendorUpdate, DropsTheSignatureOfASignedStubWithAWarning) {
    // The stub with a certificate table: 64 bytes behind the image, named by data directory 4.
    std::vector<uint8_t> stub = e2e::FileBytes(e2e::TamupdFile());
    pe::Image image;
    std::string error;
    ASSERT_TRUE(pe::ParseImage(stub, &image, &error)) << error;
    // Each data directory entry is 8 bytes, a 32-bit offset followed by a 32-bit size. The offset
    // written is the stub's size before the append, so the entry names the 64 bytes added just
    // after it.
    const uint64_t entry = image.directoriesOffset + 8 * pe::kCertificateDirectory;
    pe::WriteU32(&stub, entry, static_cast<uint32_t>(stub.size()));
    pe::WriteU32(&stub, entry + 4, 64);
    stub.insert(stub.end(), 64, 0x5C);
    const std::string signedStub = dir_ / "signed.exe";
    ASSERT_TRUE(test_support::WriteBytes(signedStub, stub));

    ProcessResult made = Sfx(Program(), signedStub);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    EXPECT_THAT(made.errors, HasSubstr("warning"));
    EXPECT_THAT(made.errors, HasSubstr("signature"));
    const std::vector<uint8_t> program = e2e::FileBytes(Program());
    ASSERT_TRUE(pe::ParseImage(program, &image, &error)) << error;
    uint32_t offset, size;
    // After sfx the certificate entry must be zero in both fields, and the program must still
    // install.
    image.Directory(pe::kCertificateDirectory, &offset, &size);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(size, 0u);
    InstallAcme();
    EXPECT_EQ(Run("y").exitCode, e2e::kExitSuccess);
}
#endif

TEST_F(VendorUpdate, RefusesBadInputWithOneLineAndNoOutput) {
    const std::vector<uint8_t> stub = e2e::FileBytes(e2e::TamupdFile());
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "notes.txt", TextBytes("not a program\n")));
    // The stub's first half only, for the truncated case, whose reason is left empty so any
    // message matches.
    ASSERT_TRUE(test_support::WriteBytes(
        dir_ / "cut.exe", std::vector<uint8_t>(stub.begin(), stub.begin() + stub.size() / 2)));
    const std::string output = dir_ / "out.exe";
    struct Case {
        const char* what;
        std::string stub;
        std::vector<std::string> options;
        std::string output;
        const char* reason;
        int status;  // a usage error for a text, a fatal one for a file
    };
    std::vector<std::string> longName = kIdentity;
    // Index 1 is the value of --display-name, so the 300-character name lands there.
    longName[1] = std::string(300, 'W');
    std::vector<std::string> snowman = kIdentity;
    snowman[1] = "Acme \xE2\x98\x83";
    std::vector<std::string> noPlace = kIdentity;
    // An introduction text with no %s placeholder, for the display name, must be refused.
    noPlace.insert(noPlace.end(), {"--update-for", "An update.\n"});
    std::vector<std::string> path = kIdentity;
    // Index 3 is the value of --product-file.
    path[3] = "BIN\\\\ACME.EXE";  // typed with \\ for the backslash
    const Case cases[] = {
        {"a text file as stub", dir_ / "notes.txt", kIdentity, output, "not one of our update",
         kZkarcFatal},
        {"another program as stub", e2e::ProductDirFile("acme/ACME.EXE"), kIdentity, output,
         "not one of our update", kZkarcFatal},
        {"a truncated stub", dir_ / "cut.exe", kIdentity, output, "", kZkarcFatal},
        {"a long display name", e2e::TamupdFile(), longName, output, "longer than", kZkarcUsage},
        {"a character outside the code page", e2e::TamupdFile(), snowman, output, "code page",
         kZkarcUsage},
        {"an introduction without %s", e2e::TamupdFile(), noPlace, output, "%s", kZkarcUsage},
        {"a product file with a directory", e2e::TamupdFile(), path, output, "bare file name",
         kZkarcUsage},
        {"an output that cannot be written", e2e::TamupdFile(), kIdentity,
         dir_ / "missing\\out.exe", "cannot write", kZkarcFatal},
    };
    // Every case must give exactly one line on standard error, naming the stub or the output. It
    // must leave no output file and no "zkarc-tmp" file anywhere under dir_.
    for (const Case& c : cases) {
        ProcessResult made = Sfx(c.output, c.stub, c.options);
        EXPECT_EQ(made.exitCode, c.status) << c.what;
        EXPECT_THAT(made.errors, HasSubstr(c.reason)) << c.what;
        EXPECT_EQ(std::count(made.errors.begin(), made.errors.end(), '\n'), 1)
            << c.what << ": " << made.errors;
        const bool namesStub = made.errors.find(Native(c.stub)) != std::string::npos;
        const bool namesOutput = made.errors.find(Native(c.output)) != std::string::npos;
        EXPECT_TRUE(namesStub || namesOutput) << c.what << ": " << made.errors;
        EXPECT_FALSE(Exists(c.output)) << c.what;
        for (const std::string& left : archive_test::ListTree(dir_ / ".")) {
            EXPECT_THAT(left, ::testing::Not(HasSubstr("zkarc-tmp"))) << c.what;
        }
    }
    // An existing output stays as it was.
    ASSERT_TRUE(test_support::WriteBytes(output, TextBytes("old")));
    // A usage error refused after an output file already exists leaves that file's bytes as they
    // were.
    ProcessResult made = Sfx(output, e2e::TamupdFile(), snowman);
    EXPECT_EQ(made.exitCode, kZkarcUsage);
    EXPECT_EQ(e2e::FileBytes(output), TextBytes("old"));
}

}  // namespace
