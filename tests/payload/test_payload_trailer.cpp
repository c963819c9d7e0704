// The trailer that carries the POSIX program's archive: found when it is right, refused when it
// is not, and update programs built from a stub and an archive.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "payload/payload_test_support.h"
#include "payload/payload_trailer.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using payload::kPayloadTrailerSize;
using payload::LocatePayload;
using payload::MakePayloadTrailer;
using payload::PayloadLocation;

// Builds a version 1 program: the stub, then the archive, then the 16-byte trailer that records
// the archive's size.
Bytes Program(const Bytes& stub, const Bytes& archive) {
    Bytes file = stub;
    file.insert(file.end(), archive.begin(), archive.end());
    auto trailer = MakePayloadTrailer(archive.size());
    file.insert(file.end(), trailer.begin(), trailer.end());
    return file;
}

// The trailer is the size as 8 little-endian bytes followed by the 8-byte magic, so
// 0x0102030405060708 is written low byte first, 08 up to 01.
TEST(PayloadTrailer, LaysOutSizeThenMagic) {
    auto trailer = MakePayloadTrailer(0x0102030405060708ull);
    const Bytes expected = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,
                            'Z',  'K',  'P',  'A',  'Y',  'L',  'D',  '1'};
    EXPECT_EQ(Bytes(trailer.begin(), trailer.end()), expected);
}

TEST(PayloadTrailer, FindsTheArchiveInFrontOfIt) {
    struct Case {
        size_t stubSize;
        size_t archiveSize;
    };
    // The cases cover an empty stub, an empty archive, both empty, and a 70000-byte archive whose
    // size needs more than two bytes.
    for (Case c : {Case{100, 10}, Case{0, 10}, Case{100, 0}, Case{0, 0}, Case{3, 70000}}) {
        Bytes stub = test_support::PatternBytes(c.stubSize, 1);
        Bytes archive = test_support::PatternBytes(c.archiveSize, 2);
        Bytes file = Program(stub, archive);
        PayloadLocation where;
        ASSERT_TRUE(LocatePayload(file, &where)) << c.stubSize << "/" << c.archiveSize;
        // The archive starts right after the stub, so its offset is the stub's size.
        EXPECT_EQ(where.offset, c.stubSize);
        EXPECT_EQ(where.size, c.archiveSize);
    }
}

TEST(PayloadTrailer, RefusesWhatIsNoTrailer) {
    // 50 stub bytes, 20 archive bytes and a 16-byte trailer make 86 bytes, with 70 bytes in front
    // of the trailer.
    const Bytes good = Program(Bytes(50, 'x'), Bytes(20, 'a'));
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes wrongMagic = good;
    // Changes the last character of the magic.
    wrongMagic.back() = '2';
    Bytes tooLarge = good;
    // The trailer starts 16 bytes from the end, and its first byte is the low byte of the archive
    // size.
    tooLarge[good.size() - 16] = 71;  // 71 > 70 bytes in front of the trailer
    Bytes huge = good;
    // All eight size bytes set to 0xFF give 2^64-1; the locator must refuse this rather than work
    // out an offset from it.
    for (size_t i = 0; i < 8; ++i) huge[good.size() - 16 + i] = 0xFF;
    // 15 bytes, one short of a whole trailer.
    Bytes cut(good.end() - 15, good.end());
    const Case cases[] = {
        {"wrong magic", wrongMagic}, {"size larger than the file", tooLarge},
        {"size near 2^64", huge},    {"shorter than a trailer", cut},
        {"empty", Bytes{}},          {"program without archive", Bytes(100, 'x')},
    };
    for (const Case& c : cases) {
        PayloadLocation where;
        EXPECT_FALSE(LocatePayload(c.file, &where)) << c.what;
    }
    // The largest size that still fits is accepted: the archive starts at the file's start.
    Bytes exact = good;
    // A size of 70 fills everything in front of the trailer: 86 - 16 - 70 leaves an offset of 0.
    exact[good.size() - 16] = 70;
    PayloadLocation where;
    ASSERT_TRUE(LocatePayload(exact, &where));
    EXPECT_EQ(where.offset, 0u);
    EXPECT_EQ(where.size, 70u);
}

// This form takes only the trailer's bytes and the total file size: with a 1000-byte file and a
// 40-byte archive the offset is 1000 - 16 - 40 = 944, and 56 = 16 + 40 is the smallest file that
// fits.
TEST(PayloadTrailer, TheFileSizeFormAgreesWithTheBufferForm) {
    auto trailer = MakePayloadTrailer(40);
    PayloadLocation where;
    ASSERT_TRUE(LocatePayload(1000, trailer, &where));
    EXPECT_EQ(where.offset, 1000u - 16 - 40);
    EXPECT_FALSE(LocatePayload(55, trailer, &where));  // 40 bytes do not fit in front of it
    EXPECT_TRUE(LocatePayload(56, trailer, &where));
    EXPECT_EQ(where.offset, 0u);
    EXPECT_FALSE(LocatePayload(15, trailer, &where));
}

// ---- Version 2: the archive and replaced texts -------------------------------------------

TEST(CarriedPayload, FindsTheArchiveAndTextsBehindTheProgram) {
    // In a version 2 file, MakeCarriedPayload appends the archive, then the text records, then the
    // trailer behind the program.
    const Bytes program = {'E', 'L', 'F', 1, 2, 3};
    const Bytes archive = {9, 8, 7, 6, 5};
    const std::vector<payload::CarriedText> texts = {{5, "Acme Widget 2"}, {17, ""}};
    Bytes file = program;
    const Bytes payload = payload::MakeCarriedPayload(archive, texts);
    file.insert(file.end(), payload.begin(), payload.end());
    payload::CarriedPayload where;
    ASSERT_TRUE(payload::LocateCarriedPayload(file, &where));
    EXPECT_EQ(where.programSize, program.size());
    EXPECT_EQ(where.archive.offset, program.size());
    EXPECT_EQ(where.archive.size, archive.size());
    EXPECT_EQ(where.texts.offset, program.size() + archive.size());
    // The two records take 8 fixed bytes each, plus 13 bytes for the text "Acme Widget 2" and none
    // for the empty one.
    EXPECT_EQ(where.texts.size, 2 * 8 + 13u);
    std::vector<payload::CarriedText> back;
    ASSERT_TRUE(payload::ParseCarriedTexts(
        std::span<const uint8_t>(file).subspan(where.texts.offset, where.texts.size), &back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].id, 5u);
    EXPECT_EQ(back[0].text, "Acme Widget 2");
    EXPECT_EQ(back[1].id, 17u);
    EXPECT_EQ(back[1].text, "");
    // A record cut short is refused.
    EXPECT_FALSE(payload::ParseCarriedTexts(
        std::span<const uint8_t>(file).subspan(where.texts.offset, where.texts.size - 1), &back));

    // Version 1 is read too, with no texts.
    const Bytes old = Program(program, archive);
    // A version 1 file is read by the same locator, with the archive where its trailer puts it and
    // an empty texts span.
    ASSERT_TRUE(payload::LocateCarriedPayload(old, &where));
    EXPECT_EQ(where.programSize, program.size());
    EXPECT_EQ(where.archive.size, archive.size());
    EXPECT_EQ(where.texts.size, 0u);
}

TEST(CarriedPayload, RefusesSizesThatDoNotFit) {
    const Bytes archive(40, 0xAA);
    // With nothing in front of the payload, the program size found is 0.
    Bytes file = payload::MakeCarriedPayload(archive, {{2, "x"}});
    payload::CarriedPayload where;
    ASSERT_TRUE(payload::LocateCarriedPayload(file, &where));
    EXPECT_EQ(where.programSize, 0u);
    // Dropping the first byte leaves only 39 of the 40 archive bytes that the trailer declares.
    Bytes cut(file.begin() + 1, file.end());  // one byte short of the archive
    EXPECT_FALSE(payload::LocateCarriedPayload(cut, &where));
    Bytes huge = file;
    // The version 2 trailer is 24 bytes; the byte at 7 within it is the high byte of the first
    // size, the archive's, so 0x80 makes that size at least 2^63.
    huge[huge.size() - 24 + 7] = 0x80;  // an archive size beyond any file
    EXPECT_FALSE(payload::LocateCarriedPayload(huge, &where));
    // 23 bytes are one short of a version 2 trailer.
    EXPECT_FALSE(payload::LocateCarriedPayload(Bytes(23, 0), &where));
}

// ---- Version 3: a delta update's removal block after the texts --------------------------------

std::pair<uint64_t, uint64_t> Span(const payload::PayloadLocation& where) {
    // Turns a location into an offset and size pair, so two locations can be compared with a
    // single expectation.
    return {where.offset, where.size};
}

TEST(CarriedPayload, FindsTheRemovalsOfADeltaUpdateAndNoneInAnyOther) {
    const Bytes program = {'E', 'L', 'F', 1, 2, 3};
    const Bytes archive = test_support::PatternBytes(300, 3);
    const std::vector<payload::CarriedText> texts = {{5, "Acme Widget 2"}};
    const Bytes removals = test_support::PatternBytes(41, 4);
    // Puts the same six-byte program in front of each carried payload.
    auto behind = [&program](const Bytes& carried) {
        Bytes file = program;
        file.insert(file.end(), carried.begin(), carried.end());
        return file;
    };
    const Bytes delta = behind(payload::MakeCarriedPayload(archive, texts, removals));
    // Without a block, the version 2 trailer exactly as before.
    const Bytes plain = behind(payload::MakeCarriedPayload(archive, texts));
    // An empty removal block gives the same bytes as none at all, so a program without removals
    // stays a version 2 file.
    EXPECT_EQ(plain, behind(payload::MakeCarriedPayload(archive, texts, {})));
    // The program, the 300 archive bytes, one text record of 8 fixed bytes plus 13 characters, and
    // the 24-byte version 2 trailer.
    EXPECT_EQ(plain.size(), program.size() + archive.size() + 8 + 13 + 24);
    // The magic's last character tells the versions apart: '2' for a full update and '3' for a
    // delta update.
    EXPECT_EQ(Bytes(plain.end() - 8, plain.end()), Bytes({'Z', 'K', 'P', 'A', 'Y', 'L', 'D', '2'}));
    EXPECT_EQ(Bytes(delta.end() - 8, delta.end()), Bytes({'Z', 'K', 'P', 'A', 'Y', 'L', 'D', '3'}));

    payload::CarriedPayload inDelta, inPlain;
    ASSERT_TRUE(payload::LocateCarriedPayload(delta, &inDelta));
    ASSERT_TRUE(payload::LocateCarriedPayload(plain, &inPlain));
    // The program, archive and texts where version 2 has them; the removals right after.
    EXPECT_EQ(inDelta.programSize, program.size());
    EXPECT_EQ(inPlain.programSize, program.size());
    EXPECT_EQ(Span(inDelta.archive), Span(inPlain.archive));
    EXPECT_EQ(Span(inDelta.texts), Span(inPlain.texts));
    EXPECT_EQ(Span(inPlain.archive), std::make_pair(uint64_t{program.size()}, uint64_t{300}));
    // The removal block starts right where the texts end.
    EXPECT_EQ(inDelta.removals.offset, inDelta.texts.offset + inDelta.texts.size);
    EXPECT_EQ(Bytes(delta.begin() + static_cast<ptrdiff_t>(inDelta.removals.offset),
                    delta.begin() +
                        static_cast<ptrdiff_t>(inDelta.removals.offset + inDelta.removals.size)),
              removals);
    // A version 2 file and a version 1 file both report an empty removals span.
    EXPECT_EQ(inPlain.removals.size, 0u);
    ASSERT_TRUE(payload::LocateCarriedPayload(Program(program, archive), &inPlain));
    EXPECT_EQ(inPlain.removals.size, 0u);
}

TEST(CarriedPayload, RefusesADeltaTrailerWhosePartsDoNotFit) {
    // A version 3 file with a 40-byte archive, one text and a 30-byte removal block; its trailer
    // is 32 bytes, three 8-byte sizes followed by the magic.
    const Bytes good = payload::MakeCarriedPayload(Bytes(40, 0xAA), {{2, "x"}}, Bytes(30, 0xBB));
    payload::CarriedPayload where;
    ASSERT_TRUE(payload::LocateCarriedPayload(good, &where));
    EXPECT_EQ(where.programSize, 0u);
    const size_t sizes = good.size() - 32;  // the archive's, texts' and removals' sizes
    struct Case {
        const char* what;
        size_t at;  // a byte of the trailer's sizes
        uint8_t value;
    };
    const Case cases[] = {
        {"archive one byte larger", sizes, 41},
        {"archive size beyond any file", sizes + 7, 0x80},
        {"texts size beyond any file", sizes + 15, 0x80},
        {"removals size beyond any file", sizes + 23, 0x80},
        {"removals larger than any list", sizes + 19, 0x02},  // 32 MiB
    };
    for (const Case& c : cases) {
        Bytes file = good;
        file[c.at] = c.value;
        EXPECT_FALSE(payload::LocateCarriedPayload(file, &where)) << c.what;
    }
    // Dropping the first byte leaves the archive one byte shorter than its declared 40.
    EXPECT_FALSE(payload::LocateCarriedPayload(Bytes(good.begin() + 1, good.end()), &where));
}

// Gives each test a temporary directory, and Path turns a name in it into the native path that
// BuildUpdateProgram takes.
class BuildUpdateProgramTest : public testing::Test {
  protected:
    std::string Path(const char* name) { return test_support::Native(dir_ / name); }
    test_support::TempDir dir_;
};

// The first program must equal stub, archive and trailer byte for byte; the second, built with
// that program as its stub, must drop the first archive and its trailer and carry only the second
// archive.
TEST_F(BuildUpdateProgramTest, AppendsTheArchiveAndReplacesOneAlreadyCarried) {
    const Bytes stub = test_support::PatternBytes(3000, 7);
    const Bytes first = test_support::PatternBytes(500, 8);
    const Bytes second = test_support::PatternBytes(20, 9);
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "stub", stub));
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "first.q", first));
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "second.q", second));
    std::string error;
    ASSERT_TRUE(test_support::BuildUpdateProgram(Path("stub").c_str(), Path("first.q").c_str(),
                                                 Path("one").c_str(), &error))
        << error;
    Bytes one;
    ASSERT_TRUE(test_support::ReadBytes(dir_ / "one", one));
    EXPECT_EQ(one, Program(stub, first));

    // The finished program serves as the stub of the next one: its archive is replaced.
    ASSERT_TRUE(test_support::BuildUpdateProgram(Path("one").c_str(), Path("second.q").c_str(),
                                                 Path("two").c_str(), &error))
        << error;
    Bytes two;
    ASSERT_TRUE(test_support::ReadBytes(dir_ / "two", two));
    EXPECT_EQ(two, Program(stub, second));
}

#ifndef _WIN32
TEST_F(BuildUpdateProgramTest, KeepsTheStubsPermissions) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "stub", Bytes(10, 's')));
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "a.q", Bytes(10, 'a')));
    // owner_all | group_read is mode 0740, and the output must get exactly the same bits.
    fs::permissions(Path("stub"), fs::perms::owner_all | fs::perms::group_read);
    std::string error;
    ASSERT_TRUE(test_support::BuildUpdateProgram(Path("stub").c_str(), Path("a.q").c_str(),
                                                 Path("out").c_str(), &error));
    EXPECT_EQ(fs::status(Path("out")).permissions(), fs::perms::owner_all | fs::perms::group_read);
}
#endif

// A missing archive must fail with an error that names it and must create no output file; a
// missing stub must fail with an error that names the stub.
TEST_F(BuildUpdateProgramTest, SaysWhatIsMissing) {
    ASSERT_TRUE(test_support::WriteBytes(dir_ / "stub", Bytes(10, 's')));
    std::string error;
    EXPECT_FALSE(test_support::BuildUpdateProgram(Path("stub").c_str(), Path("none.q").c_str(),
                                                  Path("out").c_str(), &error));
    EXPECT_NE(error.find("none.q"), std::string::npos) << error;
    EXPECT_FALSE(test_support::Exists(dir_ / "out"));
    EXPECT_FALSE(test_support::BuildUpdateProgram(Path("nostub").c_str(), Path("stub").c_str(),
                                                  Path("out").c_str(), &error));
    EXPECT_NE(error.find("nostub"), std::string::npos) << error;
}

}  // namespace
