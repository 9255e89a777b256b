/*
 * Table-driven tests for converting UTF-8 text into numbered code pages and back, for decoding
 * stored text that may be UTF-8 or Windows-1252, and for mapping decimal language identifiers to
 * language names.
 */
#include "localization/uCodePages.h"
#include "localization/uLanguageNames.h"

#include <gtest/gtest.h>
#include <set>

namespace quillora {
namespace {

TEST(WideToCodePageTest, ConvertsIntoTheNamedCodePage) {
    struct Case {
        std::string text;
        int codePage;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"Ошибка", 1251, "\xCE\xF8\xE8\xE1\xEA\xE0"},
        {"Grüße – €", 1252, "Gr\xFC\xDF\x65 \x96 \x80"},
        {"Ελληνικά", 1253, "\xC5\xEB\xEB\xE7\xED\xE9\xEA\xDC"},
        {"Grüße", 28591, "Gr\xFC\xDF\x65"},            // ISO-8859-1
        {"Ошибка", 20866, "\xEF\xDB\xC9\xC2\xCB\xC1"}, // KOI8-R
        {"日本", 65001, "日本"},
        {"Grüße", 99999, "Gr\xFC\xDF\x65"}, // unknown page: Windows-1252
        {"Grüße", 0, "Gr\xFC\xDF\x65"},
        {"Grüße", -1251, "Gr\xFC\xDF\x65"},
        {"Ошибка 日本", 1252, "?????? ??"}, // one "?" per character the page lacks
        {"Gr\xFC\xDF\x65", 1252, "Gr??e"},  // bytes that are not UTF-8
        {"", 1251, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WideToCodePage(c.text, c.codePage), c.expected) << c.text << " in " << c.codePage;
    }
}

TEST(WideToCodePageTest, ReadsBackAsTheSameText) {
    const std::string text = "Загрузка «видео» — №1…";
    // A round trip through page 1251 must give back the same UTF-8, typographic quotes and dashes
    // included.
    EXPECT_EQ(CodePageToUtf8(WideToCodePage(text, 1251), 1251), text);
}

TEST(DecodeStoredTextTest, KeepsUtf8AndReadsAnythingElseAsWindows1252) {
    struct Case {
        std::string stored;
        std::string expected;
    };
    // Valid UTF-8 is kept as it stands. Any invalid sequence, whether cut off, overlong or a
    // surrogate, makes each byte read as Windows-1252, as in "Gr\xFC\xDF\x65 \x80" becoming "Grüße
    // €". Bytes 1252 leaves undefined become the matching U+0080 to U+009F characters.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"Grüße 日本 🎬", "Grüße 日本 🎬"},
        {"Gr\xFC\xDF\x65 \x80", "Grüße €"},
        {"\x81\x8D\x8F\x90\x9D",
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // bytes Windows-1252 leaves undefined
        {"\xC3", "Ã"},                                // a cut-off character
        {"\xC0\xAF", "À¯"},                           // an overlong form
        {"\xED\xA0\x80", "í\xC2\xA0\xE2\x82\xAC"},    // a surrogate
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeStoredText(c.stored), c.expected) << c.stored;
    }
}

TEST(LanguageNameFromLCIDTest, MapsIdentifiersToNames) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Several identifiers share one name, e.g. 1031, 3079 and 5127 are all German. A whole number
    // absent from the table, 0 and negatives included, gives an empty name. Text that is not a
    // plain decimal number, with blanks, hex, words or too many digits, gives "English".
    const std::vector<Case> cases = {
        {"1024", "Arabic"},
        {"1025", "Arabic"},
        {"16385", "Arabic"},
        {"128", "Mongolian(Mongolian)"},
        {"1031", "German"},
        {"3079", "German"},
        {"5127", "German"},
        {"1033", "English"},
        {"18441", "English"},
        {"58378", "Spanish"},
        {"58380", "French"},
        {"1049", "Russian"},
        {"2073", "Russian"},
        {"1119", "Tamazight(Berber / Arabic)"},
        {"2087", "Classic Lithuanian"},
        {"3098", "Serbian(Cyrillic)"},
        {"1120", ""},
        {"1131", ""},
        {"1135", ""},
        {"0", ""},
        {"-1031", ""},
        {"", "English"},
        {"German", "English"},
        {" 1031", "English"},
        {"1031 ", "English"},
        {"0x407", "English"},
        {"99999999999", "English"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LanguageNameFromLCID(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

TEST(LanguageNameFromLCIDTest, KnowsAll217IdentifiersOf126Languages) {
    std::set<std::string> names;
    int identifiers = 0;
    // Scans -100 to 69999, so every identifier the previous test names falls inside the range.
    for (int id = -100; id < 70000; ++id) {
        const std::string name = LanguageNameFromLCID(std::to_string(id));
        if (!name.empty()) {
            names.insert(name);
            ++identifiers;
        }
    }
    EXPECT_EQ(identifiers, 217);
    EXPECT_EQ(names.size(), 126u);
}

} // namespace
} // namespace quillora
