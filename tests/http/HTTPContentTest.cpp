/*
 * Checks two text helpers against tables of inputs. SplitLines cuts a response body into lines,
 * and ContentTypeForFileName picks a media type from a file name's extension. Each case is checked
 * on its own, so a failure names the input that broke.
 */
#include "http/uHTTPContent.h"

#include <gtest/gtest.h>

namespace quillora {
namespace {

using TLines = std::vector<std::string>;

TEST(SplitLines, BreaksAtCROrLFOrCRLFAndDropsOnlyTheFinalBreak) {
    // Each of CR, LF and CR LF ends one line, so "one\r\r\ntwo" has an empty line between the lone
    // CR and the CR LF. Only the break at the very end is dropped: "\n" gives one empty line,
    // while "" gives none.
    const std::vector<std::pair<std::string, TLines>> cases = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        {"one\n", {"one"}},
        {"one\r\n\r\n", {"one", ""}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"one\r\r\ntwo", {"one", "", "two"}},
        {"\n", {""}},
    };
    for (const auto& [text, lines] : cases) {
        EXPECT_EQ(SplitLines(text), lines) << "text: " << testing::PrintToString(text);
    }
}

TEST(ContentTypeForFileName, NamesVideoTypesByExtensionInAnyCase) {
    // Only the extension of the last path segment counts. "/folder.mp4/clip" has none of its own,
    // so it falls back to application/octet-stream.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/videos/holiday.mp4", "video/mp4"},
        {"HOLIDAY.MP4", "video/mp4"},
        {"clip.mov", "video/quicktime"},
        {"clip.avi", "video/x-msvideo"},
        {"clip.wmv", "video/x-ms-wmv"},
        {"clip.flv", "video/x-flv"},
        {"clip.webm", "video/webm"},
        {"clip.mkv", "video/x-matroska"},
        {"clip.mpeg", "video/mpeg"},
        {"thumb.jpg", "image/jpeg"},
        {"clip.unknown", "application/octet-stream"},
        {"/folder.mp4/clip", "application/octet-stream"},
        {"clip", "application/octet-stream"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(ContentTypeForFileName(name), type) << name;
    }
}

} // namespace
} // namespace quillora
