/*
 * Checks each shipped language file against the table of keys the program looks up. The file is
 * first read as XML, and every key must appear exactly once, with non-empty one-line text and the
 * same format specifiers as the table. The same file is then loaded through TXMLLanguage, and
 * every text it returns is compared with the expected code-page bytes. A spot test pins a few
 * texts to literal bytes, so a conversion that both paths get wrong the same way still fails.
 */
#include "TestEnvironment.h"
#include "common/uXML.h"
#include "localization/uCodePages.h"
#include "localization/uLanguage.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace quillora {
namespace {

// Every key the program looks up, with the format arguments its users pass, in order.
const std::map<std::string, std::string> kKeys = {
    {"cSTreeListWebsite", ""},
    {"cSTreeListFilename", ""},
    {"cSTreeListFileSize", ""},
    {"cSTreeListStatus", ""},
    {"cSTreeListTitle", ""},
    {"cSTreeListEmbed", ""},
    {"cSCurrProgressBar", ""},
    {"cSTotalProgressBar", ""},
    {"cSHintAdd", ""},
    {"cSHintEdit", ""},
    {"cSHintRemove", ""},
    {"cSHintUpload", ""},
    {"cSHintAbort", ""},
    {"cSHintOptions", ""},
    {"cSHintHelp", ""},
    {"cSHintAbout", ""},
    {"cSHintExit", ""},
    {"cSHintMoveUp", ""},
    {"cSHintMoveDown", ""},
    {"cSHintLoadBatch", ""},
    {"cSHintSaveBatch", ""},
    {"cSHintClearList", ""},
    {"cSEditFirst", ""},
    {"cSReadyToUpload", ""},
    {"cSOK", ""},
    {"cSError", ""},
    {"cSLoginFailed", ""},
    {"cSGETFailed", ""},
    {"cSPOSTFailed", ""},
    {"cSFailedGetURL", ""},
    {"cSTerminated", ""},
    {"cSUploadInterrupted", ""},
    {"cSFollowURL", ""},
    {"cSHintClickToEdit", ""},
    {"cSHintClickToSeeError", ""},
    {"cSDragAndDrop", ""},
    {"cSConfirmDelete", ""},
    {"cSWarningClearBatch", ""},
    {"cSWrongBatch", ""},
    {"cSExitWarning", ""},
    {"cSUploadAttempt", "%d%d"}, // attempt, number of attempts
    {"cSUploadResumes", "%s"},   // the bytes on the website already
    {"cSUploadStartsAgain", ""},
    {"cSChunkAttempt", "%d%d"}, // attempt, number of attempts
    {"cSFormBuilderTitle", ""},
    {"cSFormBuilderDescription", ""},
    {"cSFormBuilderKeywords", ""},
    {"cSFormBuilderCategory", ""},
    {"cSFormBuilderLanguage", ""},
    {"cSFormBuilderFile", ""},
    {"cSFormBuilderMaxLength", "%s%d"},       // caption, MaxLength
    {"cSFormBuilderMinLength", "%s%d"},       // caption, MinLength
    {"cSFormBuilderMaxWordsCount", "%s%d%d"}, // caption, MinWordsCount, MaxWordsCount
    {"cSFormBuilderMinWordLength", "%s%d"},   // caption, MinWordLength
    {"cSFormBuilderMaxWordLength", "%s%d"},   // caption, MaxWordLength
    {"cSFormBuilderInvalidChars", "%s%s"},    // caption, InvalidChars
    {"cSAllFieldsRequired", ""},
    {"cSFileNotFound", ""},
    {"cSMaxFileSize", "%d"}, // the limit in whole mebibytes
    {"cSbtnOK", ""},
    {"cSbtnCancel", ""},
    {"cSWebsiteCombo", ""},
    {"cSLoginInfo", ""},
    {"cSUsername", ""},
    {"cSPassword", ""},
    {"cSSavePassword", ""},
    {"cSbtnVerify", ""},
    {"cSbtnCheck", ""},
    {"cSLoginRequired", ""},
    {"cSTryingToLogin", ""},
    {"cSLoginOK", ""},
    {"cSLoginIncorrect", ""},
    {"cSCheckOK", ""},
    {"cSSelWebsitesFormCaption", ""},
    {"cSSelWebsitesCaption", ""},
    {"cSSelWebsitesSelectAll", ""},
    {"cSSelWebsitesDeselectAll", ""},
    {"cSSelWebsitesDontShowAgain", ""},
    {"cSLoginFormCaption", ""},
    {"cSLoginFormTopLabel1", ""},
    {"cSLoginFormTopLabel2", ""},
    {"cSLoginFormLabelWebsite", ""},
    {"cSLoginFormLabelUsername", ""},
    {"cSLoginFormLabelPassword", ""},
    {"cSLoginFormLabelSavePassword", ""},
    {"cSOptionsCaption", ""},
    {"cSLabelLanguage", ""},
    {"cSAutoUpdateScript", ""},
    {"cSUpdateEvery", ""},
    {"cSDontShowSWDialog", ""},
    {"cSUpdateApplicationScriptNow", ""},
    {"cSConnectionSettings", ""},
    {"cSUpdateApplicationStarts", ""},
    {"cSUpdate3Days", ""},
    {"cSUpdateWeekly", ""},
    {"cSUpdateMonthly", ""},
    {"cSUploadSpeedLimit", ""},
    {"cSNoUploadSpeedLimit", ""},
    {"cSKiBPerSecond", ""},
    {"cSProxyCaption", ""},
    {"cSProxyGBCaption", ""},
    {"cSProxyDirect", ""},
    {"cSProxyHTTPProxy", ""},
    {"cSProxyLabelProxy", ""},
    {"cSProxyLabelPort", ""},
    {"cSProxyAuth", ""},
    {"cSProxyUsername", ""},
    {"cSProxyPassword", ""},
    {"cSTestConnection", ""},
    {"cSConnectionOK", ""},
    {"cSConnectionNOTOK", ""},
    {"cSUpdatesCaption", ""},
    {"cSGettingUpdates", ""},
    {"cSUpdatesCancelButton", ""},
    {"cSErrorFailedToUpdate", ""},
    {"cSThanksTo", ""},
    // Names for screen readers, the refused login, the queue held by another program.
    {"cSAccQueueList", ""},
    {"cSAccPopupMenu", ""},
    {"cSAccBrowseFile", ""},
    {"cSAccCopyURL", ""},
    {"cSAccCopyEmbed", ""},
    {"cSAccErrorText", ""},
    {"cSLoginFormRefused", ""},
    {"cSQueueHeldBy", "%s"},          // the program that holds the queue
    {"cSQueueNotReservedLine", "%s"}, // why the lock cannot be made
    {"cSMainFormCaption", ""},
    {"cSActAdd", ""},
    {"cSActEdit", ""},
    {"cSActRemove", ""},
    {"cSActUpload", ""},
    {"cSActAbort", ""},
    {"cSActOptions", ""},
    {"cSActHelp", ""},
    {"cSActAbout", ""},
    {"cSActExit", ""},
    {"cSActMoveUp", ""},
    {"cSActMoveDown", ""},
    {"cSActLoadBatch", ""},
    {"cSActSaveBatch", ""},
    {"cSActClearList", ""},
    {"cSActReset", ""},
    {"cSActCustomizeColumns", ""},
    {"cSActOpenURLInBrowser", ""},
    {"cSActCopyURL", ""},
    {"cSActGenerateReport", ""},
    {"cSActShowProperties", ""},
    {"cSActSelectAll", ""},
    {"cSActUnselectAll", ""},
    {"cSActShowError", ""},
    {"cSTreeListURL", ""},
    {"cSTreeListDuration", ""},
    {"cSEstimate", "%s%s"},         // speed, time left
    {"cSAddingFiles", "%d%d"},      // files added, files dropped
    {"cSQueueHeldElsewhere", "%s"}, // the program that holds the queue
    {"cSQueueNotReserved", "%s"},   // the reason
    {"cSDamagedQueueKept", "%s"},   // the file kept aside
    {"cSNoCatalogueToAdd", ""},
    {"cSNoCatalogueToDrop", ""},
    {"cSNoKeyring", ""},
    {"cSOpenBatchTitle", ""},
    {"cSSaveBatchTitle", ""},
    {"cSSaveReportTitle", ""},
    {"cSChooseVideoTitle", ""},
    {"cSBatchFiles", ""},
    {"cSWebPages", ""},
    {"cSAllFiles", ""},
    {"cSRunFinished", ""},
    {"cSRunFinishedWithErrors", ""},
    {"cSRunStopped", ""},
    {"cSNoVideoUploaded", ""},
    {"cSOneVideoUploaded", ""},
    {"cSVideosUploaded", "%d"}, // videos uploaded
    {"cSVideosFailed", "%d"},   // videos failed
    {"cSShowMainWindow", ""},
    {"cSUploadingVideos", ""},
    {"cSAddVideoCaption", ""},
    {"cSProxyPortNotNumber", ""},
    {"cSShowErrorCaption", ""},
    {"cSDebugCaption", ""},
    {"cSPropertiesCaption", ""},
    {"cSPropertiesResults", ""},
    {"cSPropertiesVideoURL", ""},
    {"cSPropertiesEmbedCode", ""},
    {"cSPropertiesEntered", ""},
    {"cSCopyVideoURL", ""},
    {"cSCopyEmbedCode", ""},
    {"cSAboutCaption", "%s"}, // version
    {"cSAboutHomePage", ""},
    {"cSAboutSupport", ""},
    {"cSAboutLicence", "%s%s"}, // library, licence
};

// Every "%" with the character after it: a template may hold only the arguments its users pass.
std::string FormatSpecifiers(const std::string& text) {
    // Collects each specifier as two characters, so "Upload attempt %d of %d" gives "%d%d", and
    // text with no "%" gives "" as the table's plain entries expect.
    std::string found;
    // The next search starts two past the last "%", so "%%" is taken as one pair; a "%" as the
    // last character yields just "%", and the search then ends.
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
        found += text.substr(at, 2);
    }
    return found;
}

// Language files live under data in the source tree named by QUILLORA_SOURCE_DIR, or under data in
// the working directory when that variable is unset.
std::filesystem::path ShippedLangFolder() {
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    return std::filesystem::path(source != nullptr ? source : ".") / "data";
}

// The parameter pairs a language file's base name with the code page its texts must load into.
class ShippedLanguageTest : public ::testing::TestWithParam<std::pair<std::string, int>> {};

TEST_P(ShippedLanguageTest, HoldsEveryKeyOnceWithItsArgumentsAndLoadsIntoItsCodePage) {
    const auto& [name, codePage] = GetParam();
    const TXMLDocument document = TXMLDocument::ParseFile(ShippedLangFolder() / "Lang" / (name + ".xml"));
    std::map<std::string, std::string> texts;
    for (const TXMLNode& node : document.Root().ChildElements()) {
        // Any child other than a string element stops the test at once, since the checks that
        // follow assume one key per element.
        ASSERT_EQ(node.Name(), "string");
        // An element without a name attribute is counted under the empty key, which kKeys lacks,
        // so it upsets the size check or the missing-key check below.
        const std::string key = node.Attribute("name").value_or("");
        // emplace keeps the first text of a repeated key and returns false for the repeat, which
        // is reported without stopping the loop.
        EXPECT_TRUE(texts.emplace(key, node.Text()).second) << "twice: " << key;
        EXPECT_NE(node.Text(), "") << key;
        EXPECT_EQ(node.Text().find_first_of("\r\n\t"), std::string::npos) << key;
    }
    // Guards the table itself, so a key added to kKeys without raising the expected count is
    // caught here.
    ASSERT_EQ(kKeys.size(), 190u);
    // An exact count of 190 distinct keys, together with every table key being found below, means
    // the file holds no keys beyond the table.
    EXPECT_EQ(texts.size(), 190u);
    for (const auto& [key, arguments] : kKeys) {
        ASSERT_EQ(texts.count(key), 1u) << "missing: " << key;
        // The text must carry exactly the table's specifiers in the same order; a translation that
        // swaps, drops or adds an argument fails here.
        EXPECT_EQ(FormatSpecifiers(texts[key]), arguments) << key << ": " << texts[key];
    }

    // Points QUILLORA_PROGRAM_FOLDER at the same data folder for as long as this object is in
    // scope, so LoadLanguage finds the file just checked.
    const test::TScopedEnv programFolder("QUILLORA_PROGRAM_FOLDER", ShippedLangFolder().string());
    TXMLLanguage language;
    ASSERT_TRUE(language.LoadLanguage(name));
    // The loader must report the code page paired with the language: 1252 for English and German,
    // 1251 for Russian.
    EXPECT_EQ(language.CodePage(), codePage);
    for (const auto& [key, text] : texts) {
        const std::string converted = language.FindText(key);
        EXPECT_EQ(converted, WideToCodePage(text, codePage)) << key;
        // Converting back to UTF-8 must give the file's text again; a character the code page
        // cannot hold makes the two differ, and the message says so.
        EXPECT_EQ(CodePageToUtf8(converted, codePage), text) << key << ": a character the code page lacks";
    }
}

// The name generator turns each case's language into its test name, such as Russian.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguageTest,
                         ::testing::Values(std::pair<std::string, int>{"English", 1252},
                                           std::pair<std::string, int>{"German", 1252},
                                           std::pair<std::string, int>{"Russian", 1251}),
                         [](const auto& testInfo) { return testInfo.param.first; });

// Literal expected bytes catch a conversion that WideToCodePage and the loader would get wrong in
// the same way, which the parameterized test cannot see.
TEST(ShippedLanguageSpotTest, TextsArriveInTheirCodePage) {
    const test::TScopedEnv programFolder("QUILLORA_PROGRAM_FOLDER", ShippedLangFolder().string());
    TXMLLanguage language;
    ASSERT_TRUE(language.LoadLanguage("Russian"));
    EXPECT_EQ(language.FindText("cSError"), "\xCE\xF8\xE8\xE1\xEA\xE0"); // Ошибка
    // One TXMLLanguage object loads languages one after another, so each load must replace the
    // texts of the one before.
    ASSERT_TRUE(language.LoadLanguage("German"));
    EXPECT_EQ(language.FindText("cSTreeListFileSize"), "Dateigr\xF6\xDF\x65");
    ASSERT_TRUE(language.LoadLanguage("English"));
    // Format specifiers must pass through conversion unchanged, so callers can still format the
    // returned text.
    EXPECT_EQ(language.FindText("cSUploadAttempt"), "Upload attempt %d of %d");
}

} // namespace
} // namespace quillora
