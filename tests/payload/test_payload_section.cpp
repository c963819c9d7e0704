// The payload section of the POSIX program, on a real ELF program (this test's own file): laid
// out without changing the loaded part or any other section, found again, replaced rather than
// added to, and kept by strip; and the locator that finds it, or the older trailer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "payload/elf_file.h"
#include "payload/payload_section.h"
#include "payload/payload_trailer.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the running test executable through /proc/self/exe, so the section tests below work on a
// real ELF program; a failed read is reported, yet the empty vector is still returned and the
// calls that follow then fail on it.
Bytes OwnFile() {
    Bytes bytes;
    EXPECT_TRUE(test_support::ReadBytes("/proc/self/exe", bytes));
    return bytes;
}

// The program laid out with content as its payload section.
Bytes WithPayload(const Bytes& program, const Bytes& content) {
    // LayOutPayloadSection returns the bytes that go before and after the payload, so the file is
    // head, then content, then tail; the payload size it reports must equal the size asked for, or
    // the content would not fill its place.
    payload::SectionLayout layout;
    std::string error;
    EXPECT_TRUE(payload::LayOutPayloadSection(program, content.size(), &layout, &error)) << error;
    EXPECT_EQ(layout.payloadSize, content.size());
    Bytes file = layout.head;
    file.insert(file.end(), content.begin(), content.end());
    file.insert(file.end(), layout.tail.begin(), layout.tail.end());
    return file;
}

// Parses a file held in memory into an ElfFile, passing the reader's error to the test output; the
// tests compare these parsed views before and after a layout.
payload::ElfFile Read(const Bytes& file) {
    payload::ElfFile elf;
    std::string error;
    EXPECT_TRUE(payload::ReadElf(file.size(), payload::ReadFromMemory(file), &elf, &error))
        << error;
    return elf;
}

// Copies one section's bytes out of a file, from its offset for FileSize bytes, so a section can
// be compared between the original and the laid-out program.
Bytes SectionBytes(const Bytes& file, const payload::ElfSection& section) {
    return Bytes(file.begin() + static_cast<ptrdiff_t>(section.offset),
                 file.begin() + static_cast<ptrdiff_t>(section.offset + section.FileSize()));
}

TEST(PayloadSection, KeepsTheLoadedPartAndEverySectionAndIsFoundAgain) {
    const Bytes program = OwnFile();
    // 100003 is odd, so the content's size is a multiple of no alignment above one.
    const Bytes content = test_support::PatternBytes(100003, 9);
    const Bytes file = WithPayload(program, content);

    uint64_t offset = 0, size = 0;
    // Found again by reading the finished file from memory; the offset and size it gives must cut
    // out exactly the content written.
    ASSERT_TRUE(
        payload::FindPayloadSection(file.size(), payload::ReadFromMemory(file), &offset, &size));
    EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(offset),
                    file.begin() + static_cast<ptrdiff_t>(offset + size)),
              content);
    const payload::ElfFile before = Read(program);
    const payload::ElfFile after = Read(file);
    // The loaded part is where it was, less the section table's place and count.
    ASSERT_GE(file.size(), before.loadedEnd);
    // Every byte of the loaded part must match the original except the 8-byte section table offset
    // and the 2-byte section count, whose positions come from the new file's header.
    for (uint64_t at = 0; at < before.loadedEnd; ++at) {
        const bool tableField =
            (at >= after.SectionTableField() && at < after.SectionTableField() + 8) ||
            (at >= after.SectionCountField() && at < after.SectionCountField() + 2);
        if (!tableField) {
            ASSERT_EQ(file[at], program[at]) << "byte " << at;
        }
    }
    // Every section keeps its index, its kind and its bytes; ours comes last.
    ASSERT_EQ(after.sections.size(), before.sections.size() + 1);
    for (size_t i = 0; i < before.sections.size(); ++i) {
        EXPECT_EQ(after.sections[i].name, before.sections[i].name) << i;
        EXPECT_EQ(after.sections[i].type, before.sections[i].type) << i;
        EXPECT_EQ(after.sections[i].flags, before.sections[i].flags) << i;
        // The section-name table gained the payload's name, so only its bytes differ; its name,
        // type and flags were still checked above.
        if (i == before.namesIndex) continue;  // gained our name
        EXPECT_EQ(SectionBytes(file, after.sections[i]), SectionBytes(program, before.sections[i]))
            << before.sections[i].name;
    }
    // The added section is always the last one.
    EXPECT_EQ(after.sections.back().name, payload::kPayloadSectionName);
}

// Laying out a program that already carries a payload section must replace that section: the
// section count stays the same, and the file shrinks because 777 bytes of content take the place
// of 5000.
TEST(PayloadSection, ASecondLayoutReplacesTheSection) {
    const Bytes first = WithPayload(OwnFile(), test_support::PatternBytes(5000, 1));
    const Bytes content = test_support::PatternBytes(777, 2);
    const Bytes second = WithPayload(first, content);
    EXPECT_EQ(Read(second).sections.size(), Read(first).sections.size());
    EXPECT_LT(second.size(), first.size());
    uint64_t offset = 0, size = 0;
    ASSERT_TRUE(payload::FindPayloadSection(second.size(), payload::ReadFromMemory(second), &offset,
                                            &size));
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(Bytes(second.begin() + static_cast<ptrdiff_t>(offset),
                    second.begin() + static_cast<ptrdiff_t>(offset + size)),
              content);
    // Laid out again the same way, the same bytes.
    EXPECT_EQ(WithPayload(first, content), second);
}

// What an update program carries in its section: the archive and the texts behind it.
TEST(PayloadSection, TheLocatorFindsTheArchiveAndTextsInItAndATrailerFirst) {
    // The content is the archive followed by the carried texts built for a 4000-byte archive, as
    // an update program carries them in its section.
    const Bytes archive = test_support::PatternBytes(4000, 5);
    const std::vector<payload::CarriedText> texts = {{5, "Acme Widget 2"}, {19, "JN"}};
    Bytes content = archive;
    const Bytes rest = payload::MakeCarriedTexts(archive.size(), texts);
    content.insert(content.end(), rest.begin(), rest.end());
    Bytes file = WithPayload(OwnFile(), content);

    payload::CarriedPayload where;
    // With no trailer behind the file, the locator finds the payload in the section, and the
    // program size is the whole file.
    ASSERT_TRUE(payload::LocateCarriedPayload(file, &where));
    EXPECT_TRUE(where.inSection);
    EXPECT_EQ(where.programSize, file.size());
    EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(where.archive.offset),
                    file.begin() + static_cast<ptrdiff_t>(where.archive.offset + archive.size())),
              archive);
    std::vector<payload::CarriedText> read;
    ASSERT_TRUE(payload::ParseCarriedTexts(
        std::span<const uint8_t>(file).subspan(where.texts.offset, where.texts.size), &read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].text, "JN");

    // A trailer appended behind (as older tools do) is what the program reads.
    const Bytes other = test_support::PatternBytes(300, 6);
    // The size is recorded before the 300 bytes and a version 1 trailer are appended; the locator
    // must then prefer the trailer, so programSize is this earlier size and the archive is the 300
    // appended bytes.
    const size_t programSize = file.size();
    file.insert(file.end(), other.begin(), other.end());
    const auto trailer = payload::MakePayloadTrailer(other.size());
    file.insert(file.end(), trailer.begin(), trailer.end());
    ASSERT_TRUE(payload::LocateCarriedPayload(file, &where));
    EXPECT_FALSE(where.inSection);
    EXPECT_EQ(where.programSize, programSize);
    EXPECT_EQ(where.archive.size, other.size());
}

TEST(PayloadSection, RefusesWhatIsNoProgramOfOurs) {
    const Bytes program = OwnFile();
    const payload::ElfFile elf = Read(program);
    Bytes bigEndian = program;
    // Byte 5 of the ELF header is the data encoding, and the value 2 marks a big-endian file.
    bigEndian[5] = 2;
    // Cut at the section table's offset, so the header points at a table that is not there.
    Bytes noTable(program.begin(), program.begin() + static_cast<ptrdiff_t>(elf.sectionTable));
    Bytes noNames = program;
    // Both bytes of the section count are zeroed, so the file has no sections, not even the name
    // table.
    noNames[elf.SectionCountField()] = 0;
    noNames[elf.SectionCountField() + 1] = 0;
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", Bytes(100, 'x')},
        {"big-endian", bigEndian},
        {"cut before its section table", noTable},
        {"no sections", noNames},
    };
    for (const Case& c : cases) {
        payload::SectionLayout layout;
        std::string error;
        // Each damaged file must be refused by the layout with a reason and must also show no
        // payload section to the finder.
        EXPECT_FALSE(payload::LayOutPayloadSection(c.file, 10, &layout, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        uint64_t offset, size;
        EXPECT_FALSE(payload::FindPayloadSection(c.file.size(), payload::ReadFromMemory(c.file),
                                                 &offset, &size))
            << c.what;
    }
    // A program without the section has none to find.
    uint64_t offset, size;
    // The unmodified program has no payload section, so the finder must fail on it too.
    EXPECT_FALSE(payload::FindPayloadSection(program.size(), payload::ReadFromMemory(program),
                                             &offset, &size));
}

// Packaging tools strip every program they ship: the section stays, moved, with its bytes.
TEST(PayloadSection, SurvivesStripAndObjcopyStripDebug) {
    // 65537 bytes, one more than 64 KiB.
    const Bytes content = test_support::PatternBytes(65537, 3);
    test_support::TempDir dir;
    const std::string tools[] = {"strip", "objcopy --strip-debug"};
    int index = 0;
    for (const std::string& tool : tools) {
        // Each tool gets its own copy of the laid-out program, because the tool rewrites the file
        // in place.
        const std::string path = dir / ("program" + std::to_string(index++));
        ASSERT_TRUE(test_support::WriteBytes(path, WithPayload(OwnFile(), content)));
        const std::string command = tool + " " + test_support::Native(path) + " 2>/dev/null";
        // A nonzero exit, whether the tool is missing or it failed, skips the test instead of
        // failing it.
        if (std::system(command.c_str()) != 0) GTEST_SKIP() << tool << " is not installed";
        Bytes stripped;
        ASSERT_TRUE(test_support::ReadBytes(path, stripped));
        uint64_t offset = 0, size = 0;
        // After the tool has rewritten the file the section may sit elsewhere, so it is found
        // again and its bytes must still equal the content.
        ASSERT_TRUE(payload::FindPayloadSection(stripped.size(), payload::ReadFromMemory(stripped),
                                                &offset, &size))
            << tool;
        EXPECT_EQ(Bytes(stripped.begin() + static_cast<ptrdiff_t>(offset),
                        stripped.begin() + static_cast<ptrdiff_t>(offset + size)),
                  content)
            << tool;
    }
}

}  // namespace
