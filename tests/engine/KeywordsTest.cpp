#include "ChildLimits.h"
#include "common/uFormEncoding.h"
#include "engine/uKeywords.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tuple>

namespace quillora {
namespace {

TEST(HTTPEncodeTest, EncodesByteByByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a b/\xC3\xA9", "a+b%2F%C3%A9"},
        {"AZaz09*@._-$!'()", "AZaz09*@._-$!'()"},
        {"1,2", "1%2C2"},
        {"a&b=c%d+e", "a%26b%3Dc%25d%2Be"},
        {std::string("nul\0x", 5), "nul%00x"},
        {"\r\n~", "%0D%0A%7E"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(HTTPEncode(text), expected) << text;
    }
}

TEST(EncodeFormValueTest, EncodesOnlyTheClientsCharacterSet) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a+b%2C", "a+b%252C"}, {"x y*#<>[]", "x%20y%2A%23%3C%3E%5B%5D"},
        {"1&b=2", "1&b=2"},     {"\x7F\x80\x81\xFF", "\x7F\x80%81%FF"},
        {"\t!", "%09!"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(EncodeFormValue(text), expected) << text;
    }
}

TEST(KeywordListTest, SettingAnExistingNameReplacesItInPlace) {
    TKeywordList keywords;
    keywords.SetKeyword("USERNAME", "joe");
    keywords.SetKeyword("TITLE", "first");
    keywords.SetKeyword("USERNAME", "ann");
    ASSERT_EQ(keywords.Items().size(), 2u);
    EXPECT_EQ(keywords.Items()[0].Name, "USERNAME");
    EXPECT_EQ(keywords.Items()[0].Value, "ann");
    EXPECT_EQ(keywords.GetKeyword("TITLE"), "first");
}

TEST(KeywordListTest, NamesAreExactForLookupButNotForReferences) {
    TKeywordList keywords;
    keywords.SetKeyword("TITLE", "My clip");
    EXPECT_EQ(keywords.GetKeyword("title"), "");
    EXPECT_EQ(keywords.ReplaceKeywords("%title%|%Title%|%TITLE%"), "My clip|My clip|My clip");
}

TEST(KeywordListTest, SubstitutesInListOrderOverTheTextSoFar) {
    struct Case {
        std::vector<TParsedParam> keywords;
        std::string text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // a value naming a later keyword is expanded again; one naming an earlier keyword is not
        {{{"A", "x%B%"}, {"B", "y"}}, "[%A%]", "[xy]"},
        {{{"A", "1"}, {"B", "%A%"}}, "[%B%]", "[%A%]"},
        {{{"A", "1"}}, "%NOPE% %A% %a", "%NOPE% 1 %a"},
        {{{"A", "%A%"}}, "%A%%A%", "%A%%A%"},
        {{{"ID", "42"}}, "http://site/video/%id%", "http://site/video/42"},
        {{}, "100%", "100%"},
    };
    for (const auto& c : cases) {
        TKeywordList keywords;
        for (const auto& keyword : c.keywords) {
            keywords.SetKeyword(keyword.Name, keyword.Value);
        }
        EXPECT_EQ(keywords.ReplaceKeywords(c.text), c.expected) << c.text;
    }
}

// Each value names the next keyword twice, so every keyword doubles the text.
TKeywordList DoublingKeywords(int count) {
    TKeywordList keywords;
    for (int i = 0; i < count; ++i) {
        const std::string next = "%F" + std::to_string(i + 1) + "%";
        keywords.SetKeyword("F" + std::to_string(i), next + next);
    }
    return keywords;
}

TEST(KeywordListTest, ASubstitutionGrowingPastTheLimitFailsNamingTheKeyword) {
    const TKeywordList keywords = DoublingKeywords(40);
    // Up to the limit the order of substitution stays what it was.
    EXPECT_EQ(keywords.ReplaceKeywords("%F38%"), "%F40%%F40%%F40%%F40%");
    // In a child with 400 MiB more than it starts with: without the limit the text would reach 2^40
    // references.
    const test::TChildOutcome outcome =
        test::RunInChild({400u << 20}, [&] { return keywords.ReplaceKeywords("%F0%").substr(0, 10); });
    ASSERT_TRUE(outcome.Exited) << outcome.Signal;
    // 2^22 copies of "%F22%" are 20 MiB, over the limit of 16 MiB.
    EXPECT_EQ(outcome.Output, "exception: Substituting the keyword %F21% makes a text of 20971520 bytes, "
                              "more than the limit of 16777216");
}

TEST(KeywordListTest, ASubstitutionTellsWhetherAValueOfTheAccountWentIntoIt) {
    TKeywordList keywords;
    keywords.SetKeyword("EARLY", "x%PASSWORD%");
    keywords.SetKeyword("PASSWORD", "secret", true);
    keywords.SetKeyword("USERNAME", "", true);
    keywords.SetKeyword("COPY", "secret", true);
    keywords.SetKeyword("TITLE", "clip");
    // text, whether the account went in with values as they are, and with values form-encoded (which
    // turns the reference in EARLY into plain text)
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {"%TITLE%", false, false},       {"%password%", true, true},
        {"%USERNAME%", false, false}, // an empty value carries nothing
        {"%EARLY%", true, false},        {"%COPY%", true, true},
        {"%NOPE% secret", false, false}, {"%TITLE%%COPY%", true, true},
    };
    for (const auto& [text, plain, encoded] : cases) {
        EXPECT_EQ(keywords.Substitute(text).HoldsAccount, plain) << text;
        EXPECT_EQ(keywords.SubstituteEncoded(text).HoldsAccount, encoded) << text;
    }
}

TEST(KeywordListTest, TheKeywordsTogetherStayWithinTheirLimit) {
    TKeywordList keywords;
    const std::string quarter(kMaxKeywordsSize / 4, 'v');
    for (const char* name : {"A", "B", "C"}) {
        keywords.SetKeyword(name, quarter);
    }
    EXPECT_THROW(keywords.SetKeyword("D", quarter), EKeywordError);
    EXPECT_EQ(keywords.Items().size(), 3u);
    EXPECT_THROW(keywords.SetKeyword("A", quarter + quarter), EKeywordError);
    EXPECT_TRUE(keywords.GetKeyword("A") == quarter);
    // A value set anew gives its room back.
    keywords.SetKeyword("A", "");
    keywords.SetKeyword("D", quarter);
    EXPECT_TRUE(keywords.GetKeyword("D") == quarter);
}

TEST(KeywordListTest, EncodedSubstitutionEncodesValuesOnly) {
    TKeywordList keywords;
    keywords.SetKeyword("TITLE", "Cats, dogs & birds");
    keywords.SetKeyword("USERNAME", "joe@example.test");
    EXPECT_EQ(keywords.ReplaceKeywordsEncoded("user=%USERNAME%\ntitle=%TITLE% & more"),
              "user=joe@example.test\ntitle=Cats%2C+dogs+%26+birds & more");
}

TEST(KeywordEscapeTest, NamesTheEscapesInAnyLetterCase) {
    for (const std::string_view how : kKeywordEscapes) {
        EXPECT_TRUE(IsKeywordEscape(how)) << how;
    }
    for (const char* how : {"JSON", "Url", "bAsE64", "Text", "FORM"}) {
        EXPECT_TRUE(IsKeywordEscape(how)) << how;
    }
    for (const char* how : {"", "foo", "jsonx", "json ", "base", "html"}) {
        EXPECT_FALSE(IsKeywordEscape(how)) << how;
    }
}

TEST(KeywordEscapeTest, AReferenceEscapesTheValueAsItsEscapeSays) {
    TKeywordList keywords;
    keywords.SetKeyword("TITLE", "Cats & dogs/\xC3\xA9~-._*");
    keywords.SetKeyword("CREDENTIALS", "Aladdin:open sesame");
    keywords.SetKeyword("ONE", "a");
    keywords.SetKeyword("TWO", "ab");
    keywords.SetKeyword("EMPTY", "");
    keywords.SetKeyword("TAGS", " city, night ,,harbour \"x\"\t,");
    // text, substituted with values as they are, and with values form-encoded
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"%TITLE%", "Cats & dogs/\xC3\xA9~-._*", "Cats+%26+dogs%2F%C3%A9%7E-._*"},
        {"%title:TEXT%", "Cats & dogs/\xC3\xA9~-._*", "Cats & dogs/\xC3\xA9~-._*"},
        {"%Title:url%", "Cats%20%26%20dogs%2F%C3%A9~-._%2A", "Cats%20%26%20dogs%2F%C3%A9~-._%2A"},
        {"%TITLE:form%", "Cats+%26+dogs%2F%C3%A9%7E-._*", "Cats+%26+dogs%2F%C3%A9%7E-._*"},
        {"Basic %CREDENTIALS:base64%",
         "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"%ONE:base64%|%TWO:base64%|%EMPTY:base64%", "YQ==|YWI=|", "YQ==|YWI=|"},
        {"%ONE%%ONE:json%%one:Json%", "aaa", "aaa"},
        {"%TITLE:slug%|%EMPTY:slug%", "cats-dogs|", "cats-dogs|"},
        {"%TAGS:jsonlist% %EMPTY:jsonlist%", R"(["city","night","harbour \"x\""] [])",
         R"(["city","night","harbour \"x\""] [])"},
        // unknown escapes and names, and unclosed references, stay as written
        {"%TITLE:foo% %TITLE:% %NOPE:json% %ONE:json %ONE:",
         "%TITLE:foo% %TITLE:% %NOPE:json% %ONE:json %ONE:",
         "%TITLE:foo% %TITLE:% %NOPE:json% %ONE:json %ONE:"},
        {"%ONE:json:json% %ONE%:json%", "%ONE:json:json% a:json%", "%ONE:json:json% a:json%"},
    };
    for (const auto& [text, plain, encoded] : cases) {
        EXPECT_EQ(keywords.ReplaceKeywords(text), plain) << text;
        EXPECT_EQ(keywords.ReplaceKeywordsEncoded(text), encoded) << text;
    }
}

TEST(SlugTest, KeepsLowerCaseLettersAndDigitsAndJoinsTheRestByOneDash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Evening Walk 2", "evening-walk-2"},
        {"  --Hello,  World!!  ", "hello-world"},
        {"\xC3\x89vening \"walk\" \xE2\x80\x93 \xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C", "vening-walk"},
        {"\xD0\x9D\xD0\xBE\xD1\x87\xD1\x8C", ""},
        {"a_b.c", "a-b-c"},
    };
    for (const auto& [text, slug] : cases) {
        EXPECT_EQ(Slug(text), slug) << text;
    }
}

TEST(ListItemsTest, SplitsAtTheSeparatorAndDropsBlankParts) {
    EXPECT_EQ(ListItems(" a, b c ,, ,d,", ","), (std::vector<std::string>{"a", "b c", "d"}));
    EXPECT_EQ(ListItems("a; b;; c", ";;"), (std::vector<std::string>{"a; b", "c"}));
    EXPECT_EQ(ListItems("", ","), std::vector<std::string>{});
    EXPECT_EQ(ListItems("a,b", ""), std::vector<std::string>{"a,b"});
}

TEST(KeywordEscapeTest, AJsonEscapedValueMakesAJsonString) {
    const std::vector<std::string> titles = {
        "Say \"hi\" \\ there",  "line one\nline two\r\n\ttabbed",
        "control \x01\x1F\x7F", "na\xC3\xAFve \xE2\x9C\x93 \xF0\x9F\x98\x80",
        "%TITLE% stays",
    };
    for (const std::string& title : titles) {
        TKeywordList keywords;
        keywords.SetKeyword("TITLE", title);
        for (const TSubstitution& body : {keywords.Substitute(R"({"name":"%TITLE:json%"})"),
                                          keywords.SubstituteEncoded(R"({"name":"%title:JSON%"})")}) {
            EXPECT_EQ(nlohmann::json::parse(body.Text).at("name").get<std::string>(), title) << body.Text;
        }
    }
}

TEST(KeywordEscapeTest, AValueMayReferToALaterKeywordThroughAnEscape) {
    TKeywordList keywords;
    keywords.SetKeyword("A", "x%B:url%");
    keywords.SetKeyword("B", "a b");
    EXPECT_EQ(keywords.ReplaceKeywords("[%A%]"), "[xa%20b]");
}

TEST(KeywordEscapeTest, AKeywordNamedWithTheColonKeepsItsReferences) {
    TKeywordList keywords;
    keywords.SetKeyword("A", "plain");
    keywords.SetKeyword("A:json", "named");
    keywords.SetKeyword("B:x", "b x");
    EXPECT_EQ(keywords.ReplaceKeywords("%A:json% %a:JSON% %A:url% %B:x% %B:x:url%"),
              "named named plain b x b%20x");
}

TEST(KeywordEscapeTest, AnEscapedReferenceTellsWhetherItHoldsTheAccount) {
    TKeywordList keywords;
    keywords.SetKeyword("EARLY", "x%PASSWORD:json%");
    keywords.SetKeyword("PASSWORD", "secret", true);
    keywords.SetKeyword("TITLE", "clip");
    // text, whether the account went in with values as they are, and with values form-encoded (which
    // turns the reference in EARLY into plain text unless the reference to EARLY asks for the text)
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        {"%PASSWORD:base64%", true, true}, {"%password:URL%", true, true},   {"%EARLY%", true, false},
        {"%EARLY:text%", true, true},      {"%PASSWORD:foo%", false, false}, {"%TITLE:json%", false, false},
    };
    for (const auto& [text, plain, encoded] : cases) {
        EXPECT_EQ(keywords.Substitute(text).HoldsAccount, plain) << text;
        EXPECT_EQ(keywords.SubstituteEncoded(text).HoldsAccount, encoded) << text;
    }
}

TEST(KeywordEscapeTest, TheLimitCountsTheEscapedValues) {
    TKeywordList keywords;
    // Three times the value as it is stays within the limit; three times its percent-encoding does not.
    keywords.SetKeyword("V", std::string(2u << 20, ' '));
    EXPECT_EQ(keywords.ReplaceKeywords("%V%%V%%V%").size(), 6u << 20);
    EXPECT_THROW(keywords.ReplaceKeywords("%V:url%%V:url%%V:url%"), EKeywordError);
}

TEST(FindPatternTest, CutsTheValueOutOfTheLastMatchingLine) {
    struct Case {
        std::string pattern;
        std::vector<std::string> lines;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"id=%PARAM%;", {"x", "ID=Ab12;y=3"}, "Ab12"},
        {"ID=%param%;", {"id=Ab12;"}, "Ab12"},
        {"%PARAM%;", {"id=1;"}, std::nullopt}, // marker first: the empty prefix matches nothing
        {"id=;", {"id=;"}, std::nullopt},      // no marker
        {"url=%PARAM%", {"the url=http://a/b c"}, "http://a/b c"},
        {"v=%PARAM%\"", {"v=1\"", "nothing", "v=2\""}, "2"},
        {"v=%PARAM%\"", {"v=1\"", "v=2 without suffix"}, "1"},
        {"id=%PARAM%;", {"; id=abc"}, "abc"}, // suffix only before the prefix: rest of the line
        {"<a href=\"%PARAM%\">", {"<A HREF=\"Http://X/Y\">watch</a>"}, "Http://X/Y"},
        {"id=%PARAM%;", {}, std::nullopt},
        {"x%PARAM%", {"x"}, ""},
    };
    for (const auto& c : cases) {
        std::string page;
        for (const auto& line : c.lines) {
            page += line + "\r\n";
        }
        EXPECT_EQ(FindPattern(c.pattern, page), c.expected) << c.pattern;
    }
}

} // namespace
} // namespace quillora
