/*
 * These tests cover the word helpers. Text is split at any character of a separator set, and empty
 * words are dropped. For the counting functions, an empty set means DefaultWordSeparators. Lengths
 * are counted in UTF-8 bytes. NormalizeWords is checked against a table of split, join and
 * duplicate-removal options.
 */
#include "dataentry/uStringUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using ::testing::ElementsAre;

// The 26 characters include the space, both quote marks, the backslash, CR and LF, but not the
// tab.
TEST(WordUtilities, DefaultSeparatorsAreTheTwentySixCharacters) {
    EXPECT_EQ(DefaultWordSeparators.size(), 26u);
    EXPECT_EQ(DefaultWordSeparators, std::string_view(" -&'\",*?.()=+^%#@!`~:;/\\\r\n"));
}

TEST(WordUtilities, SplitWordsDropsEmptyWords) {
    EXPECT_THAT(SplitWords(",,a,,bc,", ","), ElementsAre("a", "bc"));
    EXPECT_THAT(SplitWords(",;,", ",;"), ElementsAre());
    EXPECT_THAT(SplitWords("", ","), ElementsAre());
}

// With the default set, "a-b c" splits at '-' and ' ' into 3 words. With "," it stays one word.
TEST(WordUtilities, EmptySetMeansDefaultSeparators) {
    EXPECT_EQ(GetWordCount("a-b c", ""), 3);
    EXPECT_EQ(GetWordCount("a-b c", ","), 1);
    // "bbb" is the longest word at 3, and "c" the shortest at 1.
    EXPECT_EQ(GetMaxWordLength("a-bbb c", ""), 3);
    EXPECT_EQ(GetMinWordLength("aa-bbb c", ""), 1);
}

TEST(WordUtilities, WordLengthsCountUtf8Bytes) {
    // "é" is two bytes, so "éé" counts as 4 and a lone "é" as 2, not 1.
    EXPECT_EQ(GetMaxWordLength("\xC3\xA9\xC3\xA9 a", " "), 4); // two two-byte characters
    EXPECT_EQ(GetMinWordLength("\xC3\xA9 abc", " "), 2);
}

// When there are no words, every function returns 0 rather than a sentinel value.
TEST(WordUtilities, NoWordsGiveZeroLengths) {
    EXPECT_EQ(GetWordCount(" , ", ""), 0);
    EXPECT_EQ(GetMaxWordLength(" , ", ""), 0);
    EXPECT_EQ(GetMinWordLength("", ""), 0);
}

TEST(WordUtilities, InvalidCharsAndTrimming) {
    EXPECT_FALSE(HasNoInvalidChars("a<b", "<>"));
    EXPECT_TRUE(HasNoInvalidChars("ab", "<>"));
    // An empty invalid set rejects nothing.
    EXPECT_TRUE(HasNoInvalidChars("a<b", ""));
    // Characters are trimmed only from the two ends. Inner '-' characters stay, and a string made
    // only of trim characters becomes empty.
    EXPECT_EQ(TrimChars("--a-b--", "-"), "a-b");
    EXPECT_EQ(TrimChars("---", "-"), "");
}

TEST(WordUtilities, RemoveDuplicateWordsKeepsFirstOccurrencesAndLetterCase) {
    EXPECT_EQ(RemoveDuplicateWords("a b a c b", " "), "a b c");
    // The comparison is case-sensitive, so "Cat" and "cat" both stay.
    EXPECT_EQ(RemoveDuplicateWords("Cat cat", " "), "Cat cat");
    EXPECT_EQ(RemoveDuplicateWords("   ", " "), "");
}

struct TNormalizeCase {
    const char* text;
    const char* splitSet;
    const char* joinText;
    bool removeDuplicates;
    const char* expected;
};

class NormalizeWordsTable : public ::testing::TestWithParam<TNormalizeCase> {};

TEST_P(NormalizeWordsTable, GivesTheExpectedKeywords) {
    const TNormalizeCase& c = GetParam();
    EXPECT_EQ(NormalizeWords(c.text, c.splitSet, c.joinText, c.removeDuplicates), c.expected);
}

// Unlike GetWordCount, NormalizeWords with an empty split set gives an empty result, and so does
// an empty join text.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizeWordsTable,
    ::testing::Values(TNormalizeCase{"cat,dog;cat", ",;", " ", true, "cat dog"},
                      TNormalizeCase{"cat,dog;cat", ",;", " ", false, "cat dog cat"},
                      TNormalizeCase{"cat,dog;cat", ",;", "", true, ""},
                      TNormalizeCase{"cat,dog;cat", "", " ", true, ""},
                      // A space after the comma stays at the front of the next word.
                      TNormalizeCase{"cat, dog", ",", " ", false, "cat  dog"},
                      TNormalizeCase{"cat, dog", ",", " ", true, "cat dog"},
                      // Duplicate removal splits again at any character of the join text.
                      TNormalizeCase{"a,b,a", ",", ", ", true, "a, b"},
                      TNormalizeCase{"Cat,cat", ",", " ", true, "Cat cat"},
                      TNormalizeCase{" \t\r\n", ",", " ", false, ""},
                      TNormalizeCase{",,,", ",", " ", false, ""},
                      TNormalizeCase{"\xC3\xA9t\xC3\xA9,hiver", ",", " ", false, "\xC3\xA9t\xC3\xA9 hiver"}));

} // namespace
} // namespace quillora
