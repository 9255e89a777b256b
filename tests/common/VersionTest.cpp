/*
 * Checks that the version text is four numbers joined by dots.
 */
#include "common/uVersion.h"

#include <gmock/gmock.h>

namespace quillora {
namespace {

TEST(VersionTest, HasFourNumbers) {
    EXPECT_THAT(GetFileVersionText(), ::testing::MatchesRegex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+"));
}

} // namespace
} // namespace quillora
