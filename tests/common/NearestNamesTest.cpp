/*
 * Checks the helpers that suggest a known name for a mistyped one. EditDistance counts
 * single-character edits, NearestNames picks close names from a list, and UnknownNameMessage
 * builds the error text. Each table case reports its inputs when it fails.
 */
#include "common/uNearestNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using ::testing::ElementsAreArray;

// Letter case is ignored, so "DemoTube" against "demotube" is 0. Two swapped neighbours cost 2, as
// in "uplaod". kitten to sitting is 3: k to s, e to i, and one inserted g.
TEST(NearestNamesTest, EditDistanceCountsInsertionsRemovalsAndReplacements) {
    const struct {
        const char* a;
        const char* b;
        std::size_t distance;
    } cases[] = {
        {"", "", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"upload", "upload", 0},
        {"uplaod", "upload", 2},
        {"DemoTube", "demotube", 0},
        {"DemoTub", "DemoTube", 1},
        {"kitten", "sitting", 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    }
}

// "uplod", "lst" and "rest" are each one edit from a command. "rem" and "re" are beginnings of
// commands. "re" gives reset first (3 letters missing), then report and remove (4 each), and these
// tied two keep their order in the list. "frobnicate" is close to nothing.
TEST(NearestNamesTest, NearestNamesAreSlipsOrBeginningsNearestFirst) {
    const std::vector<std::string> commands = {"add", "list", "upload", "report", "remove", "reset", "move"};
    const struct {
        const char* given;
        std::vector<std::string> nearest;
    } cases[] = {
        {"uplod", {"upload"}}, {"rem", {"remove"}}, {"lst", {"list"}},
        {"frobnicate", {}},    {"rest", {"reset"}}, {"re", {"reset", "report", "remove"}},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(NearestNames(c.given, commands), ElementsAreArray(c.nearest)) << c.given;
    }
}

// The message quotes the unknown name and adds "did you mean" for a close known name. It then
// lists every known name, or "none" when the list is empty.
TEST(NearestNamesTest, TheMessageNamesTheSlipAndEveryKnownName) {
    EXPECT_EQ(UnknownNameMessage("website", "DemoTub", {"DemoTube", "Other"}),
              "unknown website \"DemoTub\" (did you mean \"DemoTube\"?); known: DemoTube, Other");
    EXPECT_EQ(UnknownNameMessage("field", "X", {}), "unknown field \"X\"; known: none");
}

} // namespace
} // namespace quillora
