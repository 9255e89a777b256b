/*
 * Checks how upload scripts branch: each case runs a small script on the calling thread through
 * TServiceXMLParser::DoTheWork, then reads the RESULT keyword and the row's result. The cases
 * cover if with blank checks, not, equals, above, below and matches, nested ifs with else
 * branches, and fail. One test checks the file keywords the worker derives from the row's file,
 * and one calls ConditionHolds directly at the pattern length limit.
 */
#include "../settings/SettingsFixture.h"
#include "common/uMainThread.h"
#include "engine/uScriptCondition.h"
#include "engine/uServiceXMLParser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using ::testing::HasSubstr;

TCatalogueNode ScriptOf(const std::string& commands) {
    auto document = std::make_shared<const TXMLDocument>(TXMLDocument::Parse(
        "<Service name=\"Conditions\"><Uploader>" + commands + "</Uploader></Service>", "test"));
    // Front is the Uploader element, the Service's only child.
    return {document, document->Root().ChildElements().front()};
}

struct TConditionCase {
    std::string Name;
    std::string Script;
    std::string Result;     // the keyword RESULT afterwards
    std::string Error = {}; // a part of the row's error, when the script must fail
};

// A row of a 1234-byte "Evening walk.webm" titled "Harbour", run through a script that sets no
// address: what matters is which commands ran.
class ScriptConditionTest : public test::SettingsFixture,
                            public ::testing::WithParamInterface<TConditionCase> {
protected:
    // DoTheWork runs the script right here, so no main thread pumping is needed; each call writes
    // the file again and replaces the worker.
    TServiceXMLParser& Run(const std::string& script) {
        TUploadItem item;
        item.Website = "Conditions";
        item.Title = "Harbour";
        item.Filename = folder.Write("Evening walk.webm", std::string(1234, 'v')).string();
        // EMPTY and BLANKS both count as blank for if, as the NotTurnsRound and Blank cases show;
        // SIZE is 2048, above the 1234-byte file.
        item.CustomFields = {{"EMPTY", ""}, {"BLANKS", "  "}, {"SIZE", "2048"}};
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(item, ScriptOf(script));
        worker->DoTheWork();
        return *worker;
    }

    test::TTempFolder folder;
    TMainThreadQueue mainThread;
    std::unique_ptr<TServiceXMLParser> worker;
};

TEST_P(ScriptConditionTest, RunsTheBranchThatTheConditionChooses) {
    const TServiceXMLParser& run = Run(GetParam().Script);
    EXPECT_EQ(run.GetKeyword("RESULT"), GetParam().Result);
    if (GetParam().Error.empty()) {
        // No script sets VIDEO_URL, so a run that ends without failing reports urNoVideoURL.
        EXPECT_EQ(run.Result(), urNoVideoURL) << run.LastError();
    } else {
        EXPECT_EQ(run.Result(), urUploadFailed);
        EXPECT_THAT(run.LastError(), HasSubstr(GetParam().Error));
    }
}

// Sets RESULT to yes in the if branch and to no in its else.
const std::string kYes =
    R"(<setkeyword param="RESULT">yes</setkeyword><else><setkeyword param="RESULT">no</setkeyword></else>)";

// AboveAsNumbers compares 2048 with 1234; NotAboveItself shows 1234 is not above 1234;
// BelowNegative shows 2048 is not below -1. In Nested, TITLE holds and EMPTY does not, so the else
// sets no, AFTER is still set, and the later if extends the value to "no and on". FailEndsTheRow
// leaves RESULT empty because the command after fail never ran.
INSTANTIATE_TEST_SUITE_P(
    Conditions, ScriptConditionTest,
    ::testing::Values(
        TConditionCase{"NotBlank", R"(<if keyword="TITLE">)" + kYes + "</if>", "yes"},
        TConditionCase{"Blank", R"(<if keyword="BLANKS">)" + kYes + "</if>", "no"},
        TConditionCase{"Unknown", R"(<if keyword="NEVER_SET">)" + kYes + "</if>", "no"},
        TConditionCase{"NotTurnsRound", R"(<if keyword="EMPTY" not="TRUE">)" + kYes + "</if>", "yes"},
        TConditionCase{"Equals", R"(<if keyword="TITLE" equals="Harbour">)" + kYes + "</if>", "yes"},
        TConditionCase{"EqualsIsExact", R"(<if keyword="TITLE" equals="harbour">)" + kYes + "</if>", "no"},
        TConditionCase{
            "EqualsAKeyword",
            R"(<setkeyword param="SUFFIX">webm</setkeyword><if keyword="_FILEEXT_" equals="%SUFFIX%">)" +
                kYes + "</if>",
            "yes"},
        TConditionCase{"AboveAsNumbers", R"(<if keyword="SIZE" above="%_FILESIZE_%">)" + kYes + "</if>",
                       "yes"},
        TConditionCase{"NotAboveItself", R"(<if keyword="_FILESIZE_" above="1234">)" + kYes + "</if>", "no"},
        TConditionCase{"BelowNegative", R"(<if keyword="SIZE" below="-1">)" + kYes + "</if>", "no"},
        TConditionCase{"MatchesTheWholeValue",
                       R"(<if keyword="_FILENAME_" matches="[A-Za-z ]+\.webm">)" + kYes + "</if>", "yes"},
        TConditionCase{"APartDoesNotMatch", R"(<if keyword="_FILENAME_" matches="walk">)" + kYes + "</if>",
                       "no"},
        TConditionCase{"Nested",
                       R"(<if keyword="TITLE"><if keyword="EMPTY">)" + kYes +
                           R"(</if><setkeyword param="AFTER">x</setkeyword></if>
                          <if keyword="AFTER" equals="x"><setkeyword param="RESULT">%RESULT% and on</setkeyword></if>)",
                       "no and on"},
        TConditionCase{
            "FailEndsTheRow",
            R"(<if keyword="TITLE"><fail>No "%TITLE%" here</fail></if><setkeyword param="RESULT">ran on</setkeyword>)",
            "", R"(No "Harbour" here)"},
        TConditionCase{"AnEmptyFailSaysSo", R"(<fail/>)", "",
                       "The upload script ended the upload as failed."},
        TConditionCase{"NoNumber", R"(<if keyword="TITLE" above="3">)" + kYes + "</if>", "",
                       "compares TITLE as a number, but it is \"Harbour\""},
        TConditionCase{"NoPattern", R"(<if keyword="TITLE" matches="(">)" + kYes + "</if>", "",
                       "pattern \"(\" is no regular expression"}),
    [](const auto& testCase) { return testCase.param.Name; });

// An empty script still fills in the file keywords: the extension without its dot, and the size in
// bytes as text.
TEST_F(ScriptConditionTest, TheFileKeywordsNameTheFileAndItsExtension) {
    const TServiceXMLParser& run = Run("");
    EXPECT_EQ(run.GetKeyword("_FILENAME_"), "Evening walk.webm");
    EXPECT_EQ(run.GetKeyword("_FILEEXT_"), "webm");
    EXPECT_EQ(run.GetKeyword("_FILESIZE_"), "1234");
}

TEST(ConditionHoldsTest, LongValuesNeverMatchAPattern) {
    // A value exactly kMaxMatchedValue long is still matched; one more character makes the
    // condition false even though a+ would match it.
    EXPECT_TRUE(ConditionHolds("matches", "K", std::string(kMaxMatchedValue, 'a'), "a+"));
    EXPECT_FALSE(ConditionHolds("matches", "K", std::string(kMaxMatchedValue + 1, 'a'), "a+"));
}

} // namespace
} // namespace quillora
