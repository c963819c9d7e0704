// The message table, as the program loads it: every id with its exact text, absent ids empty.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frontend/platform/product.h"
#include "frontend/texts.h"
#include "resources/message_ids.h"

namespace {

struct MessageCase {
    uint32_t id;
    const char* text;
};

class LoadMessageTest : public testing::TestWithParam<MessageCase> {};

TEST_P(LoadMessageTest, GivesTheExactText) {
    char buffer[kTextCapacity];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadMessage(buffer, GetParam().id), buffer);
    EXPECT_STREQ(buffer, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoadMessageTest,
    testing::Values(MessageCase{2, "This file contains an update to %s.\n"},
                    MessageCase{3, "%s should not be open when you run this file.\n"},
                    MessageCase{5, "Tamberly 95"},
                    MessageCase{6, "Do you want to continue? (Y/N)\n"},
                    MessageCase{8, "File extraction failed.\n"},
                    MessageCase{9, "File extraction successful.\n"},
                    MessageCase{10, "%s  ***** EXTRACT FAILED *****\n"},
                    MessageCase{11, "Unable to confirm %s version info.\n"},
                    MessageCase{12, "Run this file from the directory containing %s.\n\n"},
                    MessageCase{13, "\\StringFileInfo\\040904E4\\ProductName"},
                    MessageCase{14, "\\StringFileInfo\\040904E4\\ProductVersion"},
                    MessageCase{15, "Tamberly"}, MessageCase{16, "1.00"},
                    MessageCase{17, "TAMBERLY.EXE"},
                    MessageCase{18, "No installed file was changed.\n"}, MessageCase{19, "YN"},
                    MessageCase{20, "Usage:  %s\n\n"},
                    MessageCase{23, "No answer could be read.\n"}, MessageCase{31, "%s  removed\n"},
                    MessageCase{32, "%s  cannot be removed: it is not a plain file of yours.\n"},
                    MessageCase{33, "%s  ***** REMOVE FAILED *****\n"},
                    // Ids the table does not hold give the empty string.
                    MessageCase{0, ""}, MessageCase{1, ""}, MessageCase{7, ""}, MessageCase{34, ""},
                    MessageCase{4096, ""}));

TEST(LoadMessage, BannerIsAnEmptyLineTheWelcomeTheNoticeAndAnEmptyLine) {
    char buffer[kTextCapacity];
    std::string banner = LoadMessage(buffer, MessageBanner);
    const std::string welcome = "\nWelcome to the Halvorn Self Extractor.\n";
    ASSERT_EQ(banner.compare(0, welcome.size(), welcome), 0) << banner;
    std::string notice = banner.substr(welcome.size());
    ASSERT_GE(notice.size(), 3u);
    EXPECT_EQ(notice.substr(notice.size() - 2), "\n\n");
    notice.resize(notice.size() - 2);
    EXPECT_FALSE(notice.empty());
    EXPECT_EQ(notice.find('\n'), std::string::npos) << "one notice line";
}

TEST(LoadMessage, NamedIdsMatchTheTable) {
    EXPECT_EQ(MessageUpdateFor, 2u);
    EXPECT_EQ(MessageBanner, 4u);
    EXPECT_EQ(MessageDisplayName, 5u);
    EXPECT_EQ(MessageExtractionFailed, 8u);
    EXPECT_EQ(MessageEntryFailed, 10u);
    EXPECT_EQ(MessageProductFile, 17u);
    EXPECT_EQ(MessageAnswerKeys, 19u);
}

TEST(LoadProgramString, CutsToTheBufferAndTerminates) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(program::LoadProgramString(MessageDisplayName, buffer, 5), 4);
    EXPECT_STREQ(buffer, "Tamb");
    EXPECT_EQ(buffer[5], 'x') << "nothing written past the capacity";
}

}  // namespace
