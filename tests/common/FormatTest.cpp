#include "common/uFormat.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

TEST(FormatTextTest, FillsPlaceholdersInOrder) {
    struct Case {
        std::string pattern;
        std::vector<std::string> arguments;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Upload attempt %d of %d", {"2", "3"}, "Upload attempt 2 of 3"},
        {"[%s] %s",
         {"13.12.2026 10:00:00", "THTTPWrapper.Create"},
         "[13.12.2026 10:00:00] THTTPWrapper.Create"},
        {"100%% done", {}, "100% done"},
        {"%s = %s", {"TITLE", "50%s off"}, "TITLE = 50%s off"}, // arguments are not filled again
        {"only %s", {}, "only %s"},                             // a missing argument leaves the placeholder
        {"%x and %", {"unused"}, "%x and %"},
        {"no placeholders", {"extra"}, "no placeholders"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatText(c.pattern, c.arguments), c.expected) << c.pattern;
    }
}

} // namespace
} // namespace quillora
