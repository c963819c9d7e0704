// The layout of update programs that zkarc sfx writes: a delta update's removal block goes where
// the program and zkarc find it (POSIX: behind the version 3 trailer in the payload section;
// Windows: the resource REMOVALS/IDR_REMOVALS), any other program carries none, and a delta
// update used as stub leaves its block behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "payload/payload_test_support.h"
#include "payload/payload_trailer.h"
#include "payload/program_file.h"
#include "payload/program_layout.h"
#include "payload/removal_list.h"
#include "pe/pe_resources.h"
#include "pe/string_table.h"
#include "resources/message_table.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using payload::RemovalList;

Bytes Assemble(const payload::ProgramPlan& plan, const Bytes& archive) {
    EXPECT_EQ(plan.archiveSize, archive.size());
    return test_support::AssemblePlan(plan, archive);
}

// What a program file carries, as zkarc reads it.
void ExpectCarries(const Bytes& file, const Bytes& archive, const std::optional<RemovalList>& list,
                   const std::string& what) {
    Bytes found;
    std::string error;
    ASSERT_TRUE(payload::FindCarriedArchive(file, &found, &error)) << what << ": " << error;
    EXPECT_EQ(found, archive) << what;
    Bytes block = {1};
    const bool carried = payload::FindCarriedRemovals(file, &block);
    ASSERT_EQ(carried, list.has_value()) << what;
    if (!list) {
        EXPECT_TRUE(block.empty()) << what;
        return;
    }
    EXPECT_EQ(block, payload::MakeRemovalBlock(*list)) << what;
}

const RemovalList kRemovals = {"Acme Widget 2.00", {"OLD.TXT", "DOCS\\GONE.TXT"}, {"DOCS\\OLD"}};

// Plans a program from stub for an archive of archiveSize bytes.
using Planner =
    std::function<bool(const Bytes& stub, uint64_t archiveSize, const RemovalList* removals,
                       payload::ProgramPlan* plan, std::string* error)>;

// A delta update carries its removals, a full update none; and a program made with either as
// its stub carries only what it is given.
void ExpectOnlyDeltaUpdatesCarryRemovals(const Bytes& stub, const Bytes& archive,
                                         const Planner& plan) {
    struct Case {
        const char* what;
        std::optional<RemovalList> removals;
    };
    const Case cases[] = {{"delta update", kRemovals}, {"full update", std::nullopt}};
    for (const Case& c : cases) {
        payload::ProgramPlan planned;
        std::string error;
        ASSERT_TRUE(
            plan(stub, archive.size(), c.removals ? &*c.removals : nullptr, &planned, &error))
            << c.what << ": " << error;
        const Bytes file = Assemble(planned, archive);
        ExpectCarries(file, archive, c.removals, c.what);
        ASSERT_TRUE(plan(file, archive.size(), nullptr, &planned, &error))
            << c.what << ": " << error;
        ExpectCarries(Assemble(planned, archive), archive, std::nullopt, c.what);
    }
}

#ifndef _WIN32
// An archive's stand-in that holds the POSIX program's mark, by which zkarc knows the program.
Bytes MarkedArchive() {
    volatile uint8_t one = 1;
    const auto mark = payload::ProgramMark(one);
    Bytes archive = test_support::PatternBytes(5000, 7);
    archive.insert(archive.begin() + 100, mark.begin(), mark.end());
    return archive;
}

TEST(PosixProgramLayout, CarriesTheRemovalsOfADeltaUpdateOnly) {
    Bytes program;
    ASSERT_TRUE(test_support::ReadBytes("/proc/self/exe", program));
    const std::vector<payload::CarriedText> texts = {{5, "Acme Widget 2"}};
    ExpectOnlyDeltaUpdatesCarryRemovals(
        program, MarkedArchive(),
        [&texts](const Bytes& stub, uint64_t size, const RemovalList* removals,
                 payload::ProgramPlan* plan, std::string* error) {
            return payload::PlanPosixProgram(stub, texts, size, removals, plan, error);
        });
    // Without removals, the version 2 trailer, as programs were made before delta updates.
    payload::ProgramPlan plan;
    std::string error;
    ASSERT_TRUE(payload::PlanPosixProgram(program, texts, 10, nullptr, &plan, &error)) << error;
    const Bytes before = payload::MakeCarriedTexts(10, texts);
    ASSERT_GE(plan.tail.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), plan.tail.begin()));
}
#endif

#ifdef ZK_PRODUCT_DIR
// A Windows program's resources with every message in its string table (as zkarc knows update
// programs): on the stand-in product, the table added.
std::vector<pe::Resource> ResourcesWithMessages(const Bytes& image) {
    std::vector<pe::Resource> resources;
    std::string error;
    EXPECT_TRUE(pe::ReadResources(image, &resources, &error)) << error;
    for (size_t i = 0; i < resources::MessageCount(); ++i) {
        const uint32_t id = resources::MessageIdAt(i);
        const std::string text = resources::MessageText(id);
        pe::SetString(&resources, id, std::u16string(text.begin(), text.end()), 0);
    }
    return resources;
}

TEST(WindowsProgramLayout, CarriesTheRemovalsOfADeltaUpdateOnly) {
    std::ifstream in(test_support::HostPath(std::string(ZK_PRODUCT_DIR) + "/right/TAMBERLY.EXE"),
                     std::ios::binary);
    const Bytes product{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(product.size(), 1000u);
    ExpectOnlyDeltaUpdatesCarryRemovals(
        product, test_support::PatternBytes(7000, 8),
        [](const Bytes& stub, uint64_t size, const RemovalList* removals,
           payload::ProgramPlan* plan, std::string* error) {
            return payload::PlanWindowsProgram(stub, ResourcesWithMessages(stub), {}, size,
                                               removals, plan, error);
        });
}
#endif

}  // namespace
