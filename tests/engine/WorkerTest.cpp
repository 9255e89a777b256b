/*
 * Drives TServiceXMLParser through scripts without a network and checks what it decides: keyword
 * substitution, result codes, status callbacks and error text. ScriptOf wraps commands in a
 * one-uploader service document, and ItemFor makes the upload row. Site accounts come from
 * SettingsFixture. Each run follows the same order: InitFromTUploadItem, then set flags and
 * callbacks, then Start, then pump the TMainThreadQueue until Finished. Notifications from the
 * worker reach the callbacks only when that queue is pumped, so the test thread sees them on its
 * own thread.
 */
#include "../settings/SettingsFixture.h"
#include "ChildLimits.h"
#include "common/uMainThread.h"
#include "engine/uServiceXMLParser.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The returned node is paired with the shared document, so the parsed XML lives as long as the
// node that points into it.
TCatalogueNode ScriptOf(const std::string& commands) {
    auto document = std::make_shared<const TXMLDocument>(TXMLDocument::Parse(
        "<Service name=\"Demo\"><Uploader>" + commands + "</Uploader></Service>", "test"));
    // Uploader is the root's only child, so front() is the uploader element whose children are the
    // commands.
    return {document, document->Root().ChildElements().front()};
}

// Only Website is set; settings lookups and error messages go by this name, as the "Demo" and
// "Gone" tests show.
TUploadItem ItemFor(const std::string& website) {
    TUploadItem item;
    item.Website = website;
    return item;
}

// Workers that run scripts without requests, so what the interpreter decides is seen on its own.
class WorkerTest : public test::SettingsFixture {
protected:
    // Runs the script to its end, as a creator does: start, then keep the main thread's queue going.
    TUploadResult Run(TServiceXMLParser& parser) {
        parser.Start();
        // Only a guard against a hang: under the thread sanitizer a long substitution takes its time.
        EXPECT_TRUE(mainThread.ProcessUntil([&] { return parser.Finished(); }, 120s));
        // This delivers whatever the worker queued that ProcessUntil had not yet run, so statuses
        // are complete before the result is read.
        mainThread.ProcessPending();
        return parser.Result();
    }

    // Each call replaces worker, so a later GetKeyword reads the keywords of the last run only.
    TUploadResult RunScript(const std::string& commands, bool verifyLogin = false) {
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(ItemFor("Demo"), ScriptOf(commands));
        // The flag has to be set before Run calls Start.
        worker->FVerifyLogin = verifyLogin;
        worker->OnStatus = [this](const std::string& status) { statuses.push_back(status); };
        return Run(*worker);
    }

    // Members are destroyed in reverse order, so worker and its queued callbacks go before
    // mainThread.
    TMainThreadQueue mainThread;
    std::unique_ptr<TServiceXMLParser> worker;
    std::vector<std::string> statuses;
};

TEST_F(WorkerTest, ItemAndStoredAccountBecomeKeywordsInOrder) {
    SaveSiteAccount("Demo", {"joe", "s3cret"});
    TUploadItem item = ItemFor("Demo");
    item.Title = "T";
    item.Filename = "/v/clip.mp4";
    item.Description = "D";
    item.Tags = "a b";
    item.Category = "10";
    item.Language = "en";
    // Privacy is given twice and %Privacy% yields "private", so the later field wins. The nameless
    // field does not disturb the others.
    item.CustomFields = {{"Privacy", "public"}, {"Extra", "1"}, {"", "nameless"}, {"Privacy", "private"}};
    TServiceXMLParser parser(mainThread);
    parser.InitFromTUploadItem(item, ScriptOf(""));

    EXPECT_EQ(parser.ReplaceKeywords("%USERNAME%|%PASSWORD%|%TITLE%|%_FILE_%|%DESCRIPTION%|%KEYWORDS%|"
                                     "%CATEGORIES%|%LANGUAGE%|%Privacy%|%Extra%"),
              "joe|s3cret|T|/v/clip.mp4|D|a b|10|en|private|1");
    // A doubled percent sign is not a keyword reference and is left as it is rather than
    // collapsed.
    EXPECT_EQ(parser.ReplaceKeywords("100%% sure"), "100%% sure");
}

// EMBED_URL alone does not count as a video address.
TEST_F(WorkerTest, ScriptWithoutVideoAddressEndsWithNoVideoURL) {
    EXPECT_EQ(RunScript("<setkeyword param=\"EMBED_URL\">x</setkeyword>"), urNoVideoURL);
    // EMPTY is defined only after VIDEO_URL, so the reference is unresolved when VIDEO_URL is set.
    // With nothing left but spaces, the run ends as urNoVideoURL.
    EXPECT_EQ(RunScript("<setkeyword param=\"ID\">7</setkeyword>"
                        "<setkeyword param=\"VIDEO_URL\">   %EMPTY%  </setkeyword>"
                        "<setkeyword param=\"EMPTY\"></setkeyword>"),
              urNoVideoURL);
}

TEST_F(WorkerTest, VideoAddressIsSetOnlyThroughAKeywordReference) {
    struct Case {
        std::string commands;
        std::string videoURL;
    };
    const std::vector<Case> cases = {
        {"<setkeyword param=\"VIDEO_URL\">http://site/v/1</setkeyword>", ""},
        {"<setkeyword param=\"ID\">42</setkeyword><setkeyword "
         "param=\"VIDEO_URL\">http://site/v/%ID%</setkeyword>",
         "http://site/v/42"},
        {"<setkeyword param=\"VIDEO_URL\">http://site/v/%ID%</setkeyword>", ""},
        {"<setkeyword param=\"V\">VIDEO_URL</setkeyword><setkeyword param=\"%V%\">plain</setkeyword>", ""},
        {"<setkeyword param=\"OTHER\">plain</setkeyword><setkeyword param=\"VIDEO_URL\">%OTHER%</setkeyword>",
         "plain"},
    };
    for (const auto& c : cases) {
        RunScript(c.commands);
        // Streaming the commands labels which case failed.
        EXPECT_EQ(worker->GetKeyword("VIDEO_URL"), c.videoURL) << c.commands;
    }
}

TEST_F(WorkerTest, CommandsAndAttributesIgnoreLetterCase) {
    EXPECT_EQ(RunScript("<SetKeyword PARAM=\"ID\">9</SetKeyword>"
                        "<SETKEYWORD Param=\"VIDEO_URL\">u/%id%</SETKEYWORD>"
                        "<SetStatus STATUS=\"Uploading video\"/>"),
              urOK);
    // The lowercase %id% resolved to ID's 9, so keyword references ignore case as well.
    EXPECT_EQ(worker->GetKeyword("VIDEO_URL"), "u/9");
    EXPECT_THAT(statuses, ElementsAre("Uploading video"));
}

TEST_F(WorkerTest, UnknownCommandsCommentsAndPostTypesAreSkipped) {
    // The post goes to port 1 on loopback. Since the run still ends urOK with v1, the json post
    // was skipped rather than sent and failed.
    EXPECT_EQ(
        RunScript("<!-- log in first --><wait seconds=\"3\"/>"
                  "<post type=\"json\">http://127.0.0.1:1/never</post>"
                  "<setkeyword param=\"N\">1</setkeyword><setkeyword param=\"VIDEO_URL\">v%N%</setkeyword>"),
        urOK);
    EXPECT_EQ(worker->GetKeyword("VIDEO_URL"), "v1");
}

TEST_F(WorkerTest, LoginRejectionIsSeenAtTheNextCommand) {
    EXPECT_EQ(RunScript("<setkeyword param=\"LOGIN_INCORRECT\">yes</setkeyword>"
                        "<setstatus status=\"never shown\"/>"),
              urLoginIncorrect);
    // The status command after the rejection never ran.
    EXPECT_TRUE(statuses.empty());
    // Set by the last command, the rejection is not seen, and the missing address decides.
    EXPECT_EQ(RunScript("<setkeyword param=\"LOGIN_INCORRECT\">yes</setkeyword>"), urNoVideoURL);
}

TEST_F(WorkerTest, VerifyLoginRunsOnlyTheLoginPart) {
    const std::string script = "<setstatus status=\"before\"/><verifyloginstart/>"
                               "<setstatus status=\"login\"/><verifyloginend/><setstatus status=\"upload\"/>";
    // Only the status between the two markers is shown, and the run is urOK without any VIDEO_URL.
    EXPECT_EQ(RunScript(script, true), urOK);
    EXPECT_THAT(statuses, ElementsAre("login"));

    statuses.clear();
    EXPECT_EQ(RunScript("<setstatus status=\"upload\"/><verifyloginend/>", true), urOK);
    EXPECT_TRUE(statuses.empty()) << "without verifyloginstart no command runs";

    // A rejection set inside the login part still ends the run as urLoginIncorrect.
    EXPECT_EQ(RunScript("<verifyloginstart/><setkeyword param=\"LOGIN_INCORRECT\">bad</setkeyword>"
                        "<verifyloginend/>",
                        true),
              urLoginIncorrect);
    // A login form that cannot be sent is no verified login.
    EXPECT_EQ(RunScript("<verifyloginstart/><post type=\"multiform\" URL=\"http://127.0.0.1:1/login\">"
                        "<prop name=\"password\">secret</prop></post><verifyloginend/>",
                        true),
              urUploadFailed);
    // Outside verify-login mode both markers do nothing.
    statuses.clear();
    // Here all three statuses run, and the missing VIDEO_URL decides the result.
    EXPECT_EQ(RunScript(script), urNoVideoURL);
    EXPECT_THAT(statuses, ElementsAre("before", "login", "upload"));
}

TEST_F(WorkerTest, AbortBeforeTheStartSendsNothing) {
    worker = std::make_unique<TServiceXMLParser>(mainThread);
    worker->InitFromTUploadItem(ItemFor("Demo"),
                                ScriptOf("<setstatus status=\"sending\"/><get>http://127.0.0.1:1/</get>"));
    worker->OnStatus = [this](const std::string& status) { statuses.push_back(status); };
    // Abort before Start makes the run end urAborted without running the status command, so the
    // get is never reached either.
    worker->Abort();
    EXPECT_EQ(Run(*worker), urAborted);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(WorkerTest, WebsiteWithoutScriptIsAFailedUploadWithAReason) {
    worker = std::make_unique<TServiceXMLParser>(mainThread);
    // An empty catalogue node means the website has no script. LastError then names the website in
    // quotes.
    worker->InitFromTUploadItem(ItemFor("Gone"), TCatalogueNode{});
    EXPECT_EQ(Run(*worker), urUploadFailed);
    EXPECT_THAT(worker->LastError(), ::testing::HasSubstr("\"Gone\""));
}

TEST_F(WorkerTest, FieldsReferringToEachOtherFailTheRowWithinBoundedMemory) {
    TUploadItem item = ItemFor("Demo");
    // Each field F_i holds two references to F_{i+1}, so every level doubles the text. Fully
    // expanding %F0% would give 2^40 copies of the undefined %F40%.
    for (int i = 0; i < 40; ++i) {
        const std::string next = "%F" + std::to_string(i + 1) + "%";
        item.CustomFields.push_back({"F" + std::to_string(i), next + next});
    }
    // 400 MiB more than the child starts with; without a limit the text would reach 2^40 references.
    const test::TChildOutcome outcome = test::RunInChild({400u << 20}, [&] {
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(item, ScriptOf("<setkeyword param=\"TITLE\">%F0%</setkeyword>"));
        return std::string(UploadResultName(Run(*worker))) + "|" + worker->LastError();
    });
    // If the child did not exit on its own, the test stops here and prints the signal.
    ASSERT_TRUE(outcome.Exited) << outcome.Signal;
    EXPECT_THAT(outcome.Output, ::testing::StartsWith("urUploadFailed|Substituting the keyword %F21% makes"));
}

TEST_F(WorkerTest, ALoginRequiredWebsiteWithoutPasswordSendsNothingAndSaysWhy) {
    auto document = std::make_shared<const TXMLDocument>(
        TXMLDocument::Parse("<Service name=\"Demo\"><FormBuilder LoginRequired=\"true\"/><Uploader>"
                            "<setkeyword param=\"RAN\">yes</setkeyword><get>http://127.0.0.1:1/</get>"
                            "</Uploader></Service>",
                            "test"));
    // back() picks the Uploader, which follows FormBuilder in this document.
    const TCatalogueNode uploader{document, document->Root().ChildElements().back()};
    WriteRegString(SiteKey("Demo"), "Username", "joe");
    // Only a username is stored for the site. In both modes the run fails before any command,
    // which is why RAN stays empty.
    for (const bool verifyLogin : {false, true}) {
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(ItemFor("Demo"), uploader);
        worker->FVerifyLogin = verifyLogin;
        EXPECT_EQ(Run(*worker), urUploadFailed);
        EXPECT_EQ(worker->LastError(),
                  "No password is saved for the website \"Demo\"; nothing was sent to it.");
        EXPECT_EQ(worker->GetKeyword("RAN"), "");
    }
    // A password typed at the prompt is enough.
    worker = std::make_unique<TServiceXMLParser>(mainThread);
    worker->InitFromTUploadItem(ItemFor("Demo"), uploader);
    // A PASSWORD keyword set before Start satisfies LoginRequired, so the script runs and sets
    // RAN. The result itself is not checked, because the get is bound to fail.
    worker->SetKeyword("PASSWORD", "typed");
    worker->Start();
    EXPECT_TRUE(mainThread.ProcessUntil([&] { return worker->Finished(); }, 30s));
    EXPECT_EQ(worker->GetKeyword("RAN"), "yes");
}

TEST_F(WorkerTest, ScriptEndingAtOnceIsStillSeenAsFinished) {
    // The sleep lets an empty script finish before the main thread starts waiting. Finished must
    // still report true and Running false, 50 times over.
    for (int i = 0; i < 50; ++i) {
        TServiceXMLParser quick(mainThread);
        quick.InitFromTUploadItem(ItemFor("Demo"), ScriptOf(""));
        quick.Start();
        std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(mainThread.ProcessUntil([&] { return quick.Finished(); }, 30s));
        EXPECT_FALSE(quick.Running());
        EXPECT_EQ(quick.Result(), urNoVideoURL);
    }
}

TEST_F(WorkerTest, NotificationsOfAFreedWorkerAreDropped) {
    bool delivered = false;
    {
        TServiceXMLParser gone(mainThread);
        gone.InitFromTUploadItem(ItemFor("Demo"), ScriptOf("<setstatus status=\"late\"/>"));
        gone.OnStatus = [&delivered](const std::string&) { delivered = true; };
        gone.OnFinished = [&delivered] { delivered = true; };
        gone.Start();
        // Waiting without pumping the queue keeps the worker's notifications queued until after it
        // is destroyed.
        while (!gone.Finished()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // The queue still held work, yet neither callback ran once the worker was gone.
    EXPECT_GT(mainThread.ProcessPending(), 0u);
    EXPECT_FALSE(delivered);
}

TEST_F(WorkerTest, StatusesArriveOnTheMainThreadInOrder) {
    std::string script;
    for (int i = 0; i < 20; ++i) {
        script += "<setstatus status=\"step " + std::to_string(i) + "\"/>";
    }
    RunScript(script);
    ASSERT_EQ(statuses.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(statuses[i], "step " + std::to_string(i));
    }
}

} // namespace
} // namespace quillora
