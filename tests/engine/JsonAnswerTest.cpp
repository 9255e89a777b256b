#include "ChildLimits.h"
#include "engine/uJsonAnswer.h"
#include "localization/uCodePages.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillora {
namespace {

using namespace std::string_literals;

TEST(FindJsonValueTest, FindsTheValueAtThePath) {
    struct Case {
        std::string json;
        std::string path;
        std::optional<std::string> expected;
    };
    const std::string video =
        R"({"video":{"id":12,"uuid":"9c9de5e8"},"items":[{"id":7},{"id":8,"tags":["a","b"]}]})";
    const std::vector<Case> cases = {
        {video, "video.uuid", "9c9de5e8"},
        {video, "video.id", "12"},
        {video, "items[1].id", "8"},
        {video, "items[1].tags[1]", "b"},
        {video, "items[0]", R"({"id":7})"},
        {video, "video.name", std::nullopt},    // a missing member
        {video, "items[2]", std::nullopt},      // beyond the array's end
        {video, "items[0].tags", std::nullopt}, // in another element only
        {video, "video.uuid.x", std::nullopt},  // into a string
        {video, "video.uuid[0]", std::nullopt}, // into a string
        {video, "video[0]", std::nullopt},      // an index into an object
        {video, "items.id", std::nullopt},      // a name into an array
        {video, "id", std::nullopt},            // only deeper down
        {"[10,20,30]", "[2]", "30"},
        {R"({"items":[[1,2],[3,4]]})", "items[1][0]", "3"},
        {R"({"query":{"tokens":{"csrftoken":"ab+\\"}}})", "query.tokens.csrftoken", "ab+\\"},
        // names holding "." "[" "]" or quotes, and the empty name
        {R"({"a.b":{"c]":1,"[d":2}})", R"(["a.b"]["c]"])", "1"},
        {R"({"a.b":{"c]":1,"[d":2}})", R"(["a.b"].[d)", std::nullopt},
        {R"({"a.b":{"c]":1,"[d":2}})", R"(["a.b"]["[d"])", "2"},
        {R"({"say \"hi\"\\":"x"})", R"(["say \"hi\"\\"])", "x"},
        {R"({"":5})", R"([""])", "5"},
        // strings unescaped, surrogate pairs joined
        {R"({"t":"line\nnext\t\"q\" \\ \/ \u00e9 \ud83d\ude00"})", "t",
         "line\nnext\t\"q\" \\ / \xC3\xA9 \xF0\x9F\x98\x80"},
        {"{\"t\":\"\xD0\x9F\xD1\x80\xD0\xB8\"}", "t", "\xD0\x9F\xD1\x80\xD0\xB8"},
        // numbers, true, false and null as written
        {R"({"n":1.50E+3})", "n", "1.50E+3"},
        {R"({"n":-12})", "n", "-12"},
        {R"({"n":18446744073709551615})", "n", "18446744073709551615"},
        {R"({"n":123456789012345678901234567890})", "n", "123456789012345678901234567890"},
        {R"({"n":0.1})", "n", "0.1"},
        {R"([true,false,null])", "[0]", "true"},
        {R"([true,false,null])", "[1]", "false"},
        {R"([true,false,null])", "[2]", ""},
        // objects and arrays as compact text
        {R"( { "o" : { "a" : [ 1 , 2.50 , { "b" : null } ] , "s" : "x\"y\u0001" , "e" : { } , "f" : [ ] } } )",
         "o", R"({"a":[1,2.50,{"b":null}],"s":"x\"y\u0001","e":{},"f":[]})"},
        {" [ 1 , \"a\" ] ", "", R"([1,"a"])"},
        {"42", "", "42"},
        {"\"x\"", "", "x"},
        // the first of a member named twice
        {R"({"a":1,"a":2})", "a", "1"},
        {R"({"a":"s","a":{"b":2}})", "a.b", std::nullopt},
        // no JSON, or a malformed path
        {R"({"a":1,})", "a", std::nullopt},
        {R"({"a":1} x)", "a", std::nullopt},
        {"", "", std::nullopt},
        {R"({"a":1})", "a..b", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindJsonValue(c.json, c.path), c.expected) << c.json << " at " << c.path;
    }
}

TEST(FindJsonValueTest, CompactTextIsTheSameJson) {
    const std::string answer =
        R"({"list":[{"name":"caf\u00e9 \"1\"","v":[1e3,-0.5,true,null,{}],"w":"\ud83d\ude00\n"},[[[]]]]})";
    const std::optional<std::string> list = FindJsonValue(answer, "list");
    ASSERT_TRUE(list);
    EXPECT_EQ(nlohmann::json::parse(*list), nlohmann::json::parse(answer)["list"]);
}

TEST(JsonPathErrorTest, AcceptsWellFormedPaths) {
    for (const char* path : {"", "error", "video.uuid", "items[0].id", "query.tokens.csrftoken", "[2]",
                             "[0][1]", R"(["a.b"])", R"(a["x]"].b)", R"(["q\"\\"])", R"([""])", "a b.c-d"}) {
        EXPECT_EQ(JsonPathError(path), "") << path;
    }
}

TEST(JsonPathErrorTest, TellsWhereAPathIsMalformed) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a..b",
         "a member name is missing (write a name holding \".\", \"[\" or \"]\" as [\"name\"]) at byte 3"},
        {".a", "a member name is missing"},
        {"a.", "a member name is missing"},
        {"a.[0]", "a member name is missing"},
        {"a]", "expected \".\" at byte 2"},
        {"a[0]b", "expected \".\" at byte 5"},
        {"a[", "expected an array index (digits) or a quoted member name after \"[\" at byte 3"},
        {"a[x]", "expected an array index"},
        {"a[-1]", "expected an array index"},
        {"a[99999999999999999999999]", "expected an array index"},
        {"a[1", "expected \"]\" at byte 4"},
        {"a[1.b", "expected \"]\" at byte 4"},
        {R"(["a])", "the quoted member name is not closed with \""},
        {R"(["a"b])", "expected \"]\" at byte 5"},
        {R"(["a\x"])", "a backslash in a quoted member name must be followed by \" or \\ at byte 5"},
    };
    for (const auto& [path, expected] : cases) {
        const std::string error = JsonPathError(path);
        EXPECT_EQ(error.substr(0, expected.size()), expected) << path << ": " << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(JsonErrorTest, TellsWhatIsWrongAndWhere) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"a":[1,2,{"b":null}]})", ""},
        {" 12 ", ""},
        {R"("\ud83d\ude00")", ""},
        {R"({"a":1,})", "invalid JSON at byte 8: "},
        {R"({"a":tru})", "invalid JSON at byte 9: "},
        {"[1] 2", "invalid JSON at byte 5: "},
        {"", "invalid JSON at byte 1: "},
        {"<html>", "invalid JSON at byte 1: "},
        {"\"a\xFF\"", "invalid JSON at byte 3: "},
        {R"("\ud83d")", "invalid JSON at byte 8: "},
    };
    for (const auto& [text, expected] : cases) {
        const std::string error = JsonError(text);
        EXPECT_EQ(error.substr(0, expected.size()), expected) << text << ": " << error;
        EXPECT_EQ(error.empty(), expected.empty()) << text;
    }
}

TEST(JsonErrorTest, TheReasonStaysShortWhateverTheAnswer) {
    const std::string error = JsonError("\"" + std::string(1 << 20, 'x') + "\x01\"");
    EXPECT_EQ(error.substr(0, 30), "invalid JSON at byte 1048578: ") << error;
    EXPECT_LT(error.size(), 256u);
}

std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonDepthTest, AnswersDeeperThanTheLimitAreRefused) {
    EXPECT_EQ(JsonError(Nested(kMaxJsonDepth)), "");
    EXPECT_EQ(FindJsonValue(Nested(kMaxJsonDepth), "[0][0]"), Nested(kMaxJsonDepth - 2));
    for (const int depth : {kMaxJsonDepth + 1, 10'000, 1'000'000}) {
        EXPECT_EQ(JsonError(Nested(depth)), "JSON nested deeper than 512 levels") << depth;
        EXPECT_EQ(FindJsonValue(Nested(depth), ""), std::nullopt) << depth;
        EXPECT_EQ(FindJsonValue(Nested(depth), "[0]"), std::nullopt) << depth;
    }
    // Unclosed, as a server cut off in the middle would send it.
    EXPECT_EQ(JsonError(std::string(10'000, '[')), "JSON nested deeper than 512 levels");
    EXPECT_EQ(JsonError(std::string(10'000, '{')).substr(0, 14), "invalid JSON a");
}

// About 20 MB of small objects, with the value sought at the end.
std::string LargeAnswer() {
    std::string answer = R"({"items":[)";
    for (int i = 0; i < 500'000; ++i) {
        answer += R"({"id":)" + std::to_string(i) + R"(,"name":"n)" + std::to_string(i) + R"(","ok":true},)";
    }
    answer += R"({"id":-1}],"video":{"uuid":"last-one"}})";
    return answer;
}

TEST(JsonSizeTest, ALargeAnswerIsReadWithoutATreeOfIt) {
    const std::string answer = LargeAnswer();
    ASSERT_GT(answer.size(), 15u << 20);
    // A tree of this answer would take more than ten times its size; reading it event by event
    // takes next to nothing beyond the text.
    const test::TChildOutcome outcome = test::RunInChild({32u << 20}, [&] {
        return JsonError(answer) + "|" + FindJsonValue(answer, "video.uuid").value_or("none") + "|" +
               FindJsonValue(answer, "items[499999].name").value_or("none") + "|" +
               FindJsonValue(answer, "items[500000]").value_or("none");
    });
    ASSERT_TRUE(outcome.Exited) << outcome.Signal;
    EXPECT_EQ(outcome.Output, R"(|last-one|n499999|{"id":-1})");
}

TEST(WebsiteMessageTest, FindsTheMessageOfTheUsualAnswers) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // PeerTube
        {R"({"type":"about:blank","title":"Bad Request","detail":"Incorrect request parameters: name","status":400})",
         "Incorrect request parameters: name"},
        // MediaWiki
        {R"({"error":{"code":"badtoken","info":"Invalid CSRF token.","*":"See the help."},"servedby":"mw1"})",
         "Invalid CSRF token."},
        // OAuth
        {R"({"error":"invalid_grant","error_description":"Invalid user credentials"})",
         "Invalid user credentials"},
        {R"({"error":"invalid_token"})", "invalid_token"},
        // WordPress
        {R"({"code":"rest_cannot_create","message":"Sorry, you are not allowed.","data":{"status":401}})",
         "Sorry, you are not allowed."},
        {R"({"error":{"message":"Quota exceeded","code":403}})", "Quota exceeded"},
        {R"({"error":{"code":403}})", "403"},
        {R"({"errors":[{"message":"Title is too long"}]})", "Title is too long"},
        {R"({"errors":["Title is too long","Tags are missing"]})", "Title is too long"},
        {R"({"message":"","detail":"  "})", ""},
        {R"({"message":{"text":"x"}})", ""},
        {R"({"status":"failed"})", ""},
        {R"({"message":"line one\nline two\u0007"})", "line one line two"},
        // text
        {"\r\n  \r\nQuota exceeded for today\r\nTry again tomorrow", "Quota exceeded for today"},
        {"Bad\x01 request\tnow", "Bad request now"},
        {R"({"error": "cut off)", R"({"error": "cut off)"},
        {"a\xFF\xC2\x85z", "a\xEF\xBF\xBDz"},
        // HTML
        {"<!DOCTYPE html><html><head><TITLE lang=\"en\">\n  413 Request Entity Too Large\n</TITLE></head>",
         "413 Request Entity Too Large"},
        {"<html><body>Forbidden</body></html>", ""},
        {"", ""},
        {" \r\n\t ", ""},
    };
    for (const auto& [body, expected] : cases) {
        EXPECT_EQ(WebsiteMessage(body), expected) << body;
    }
}

TEST(WebsiteMessageTest, ALongMessageIsCutAtACharacter) {
    const std::string accented = "\xC3\xA9";
    std::string longText;
    for (int i = 0; i < 400; ++i) {
        longText += accented;
    }
    std::string expected;
    for (int i = 0; i < 148; ++i) {
        expected += accented;
    }
    expected += "\xE2\x80\xA6";
    for (const std::string& body :
         {longText, R"({"message":")" + longText + R"("})", "<title>" + longText + "</title>"}) {
        const std::string message = WebsiteMessage(body);
        EXPECT_EQ(message, expected);
        EXPECT_LE(message.size(), 300u);
        EXPECT_TRUE(IsValidUtf8(message));
    }
    // Exactly 300 bytes stay whole; spaces after them are no more text.
    const std::string full(300, 'x');
    EXPECT_EQ(WebsiteMessage(full + "   \r\nnext"), full);
    EXPECT_EQ(WebsiteMessage(full + " y"), std::string(297, 'x') + "\xE2\x80\xA6");
}

TEST(JsonEscapeTest, MakesAJsonStringOfAnyText) {
    const std::vector<std::string> texts = {
        "plain",
        "Say \"hi\" \\ or /",
        "line\nnext\r\n\ttab\b\f",
        "nul\0one\x01 unit\x1F del\x7F"s,
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x9C\x93 \xF0\x9F\x98\x80",
        "\xE2\x80\xA8 line separator",
        "",
    };
    for (const std::string& text : texts) {
        const std::string escaped = JsonEscape(text);
        EXPECT_EQ(nlohmann::json::parse("\"" + escaped + "\"").get<std::string>(), text) << escaped;
        EXPECT_EQ(escaped.find_first_of("\n\r\t\0"s), std::string::npos) << escaped;
    }
    EXPECT_EQ(JsonEscape(std::string("a\"\\\n\x01\x1F", 6)), "a\\\"\\\\\\n\\u0001\\u001F");
}

TEST(JsonEscapeTest, BytesThatAreNoUtf8BecomeReplacementCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\xFF", "a\xEF\xBF\xBD"},
        {"\xC3", "\xEF\xBF\xBD"},                                                 // cut off
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                 // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // beyond U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(JsonEscape(text), expected);
        EXPECT_NO_THROW(nlohmann::json::parse("\"" + JsonEscape(text) + "\"")) << text;
    }
}

} // namespace
} // namespace quillora
