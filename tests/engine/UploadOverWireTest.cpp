/*
 * Runs upload scripts over real HTTP against a local demo website process and checks the stored
 * file, the keywords cut from pages, status and progress notifications, retries, aborts, page size
 * limits and what reaches the debug log. The fixture's Upload builds a TServiceXMLParser from
 * DemoScript with the website's address, starts it and pumps the main thread queue until it
 * finishes, gathering notifications through callbacks. Further suites check that no log line
 * reveals the password, whatever characters it holds, that the account goes only to the address
 * the script names, and that file parts send only the row's own file.
 */
#include "../settings/SettingsFixture.h"
#include "ChildLimits.h"
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "common/uMainThread.h"
#include "engine/uServiceXMLParser.h"
#include "http/uHTTPWrapper.h"
#include "localization/uLanguage.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <algorithm>
#include <cstdio>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The demo website's script as a catalogue author writes it: log in with a form token, detect a
// rejected login, upload with the upload page's own token, cut the addresses out of the video page.
std::string DemoScript(const std::string& base) {
    // The &#10; references put each PostQuery field on its own line; the login form's token is cut
    // from the page first and sent back with the login.
    std::string script = R"(
        <setstatus Status="Logging in"/>
        <verifyloginstart/>
        <get>{BASE}/login</get>
        <parsekeyword param="TOKEN">name="token" value="%PARAM%"</parsekeyword>
        <post type="urlencoded" PostQuery="token=%TOKEN%&#10;username=%USERNAME%&#10;password=%PASSWORD%">{BASE}/login</post>
        <parsekeyword param="LOGIN_INCORRECT">&lt;p class="error"&gt;%PARAM%&lt;/p&gt;</parsekeyword>
        <verifyloginend/>
        <setstatus Status="Uploading video"/>
        <get>{BASE}/upload</get>
        <parsekeyword param="TOKEN">name="token" value="%PARAM%"</parsekeyword>
        <post type="multiform" URL="{BASE}/upload" ProgressInit="true">
            <prop name="token">%TOKEN%</prop>
            <prop name="title">%TITLE%</prop>
            <prop name="tags">%KEYWORDS%</prop>
            <prop name="category">%CATEGORIES%</prop>
            <prop name="privacy">%Privacy%</prop>
            <propfile name="video">%_FILE_%</propfile>
        </post>
        <setkeyword param="AFTER_UPLOAD">ran</setkeyword>
        <parsekeyword param="VIDEO_URL">id="video-url" href="%PARAM%"</parsekeyword>
        <parsekeyword param="EMBED_URL">id="embed-code" readonly&gt;%PARAM%&lt;/textarea&gt;</parsekeyword>)";
    // Replaces every {BASE}, 6 being its length, with the website address.
    for (std::size_t at; (at = script.find("{BASE}")) != std::string::npos;) {
        script.replace(at, 6, base);
    }
    return script;
}

TCatalogueNode ScriptOf(const std::string& commands) {
    auto document = std::make_shared<const TXMLDocument>(TXMLDocument::Parse(
        "<Service name=\"DemoTube\"><Uploader>" + commands + "</Uploader></Service>", "test"));
    // Front is the Uploader element, the Service's only child.
    return {document, document->Root().ChildElements().front()};
}

class UploadOverWireTest : public test::SettingsFixture {
protected:
    // A 307217-byte video (300 × 1024 + 17) and the account bob/secret that most tests start the
    // website with.
    UploadOverWireTest() {
        auto english = std::make_shared<TXMLLanguage>();
        english->LoadLanguage("English");
        SetProgramLanguage(english);
        video = media.Write("holiday clip.mp4", test::RandomBytes(300 * 1024 + 17));
        SaveSiteAccount("DemoTube", {"bob", "secret"});
    }
    ~UploadOverWireTest() override { SetProgramLanguage(nullptr); }

    // Starts a worker for the video on `website` and keeps the main thread's queue going until it ends;
    // `whileRunning` runs on the main thread after each batch of notifications.
    TUploadResult Upload(test::TDemoWebsiteProcess& website, bool verifyLogin = false,
                         const std::function<void(TServiceXMLParser&)>& whileRunning = {}) {
        // Tags, Category and the Privacy custom field fill form fields in DemoScript and come back
        // on the video page.
        TUploadItem item;
        item.Website = "DemoTube";
        item.Title = "Holiday, day 1";
        item.Filename = video.string();
        item.Tags = "sea sun";
        item.Category = "3";
        item.CustomFields = {{"Privacy", "public"}};
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(item, ScriptOf(DemoScript(website.URL(""))));
        // Set after InitFromTUploadItem and before Start, so the run knows whether to stop after
        // the login part.
        worker->FVerifyLogin = verifyLogin;
        worker->OnStatus = [this](const std::string& status) { statuses.push_back(status); };
        worker->SetProgressHandler(
            [this](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); });
        worker->Start();
        // Fails the test if the worker is not finished within 60 seconds, but still goes on to
        // return whatever Result() holds.
        EXPECT_TRUE(mainThread.ProcessUntil(
            [&] {
                if (whileRunning) {
                    whileRunning(*worker);
                }
                return worker->Finished();
            },
            60s));
        // Drains notifications queued after Finished() turned true, so the last statuses and
        // progress pairs are collected before the test looks.
        mainThread.ProcessPending();
        return worker->Result();
    }

    test::TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER",
                                   std::string(std::getenv("QUILLORA_SOURCE_DIR")) + "/data"};
    test::TTempFolder media;
    fs::path video;
    TMainThreadQueue mainThread;
    std::unique_ptr<TServiceXMLParser> worker;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

TEST_F(UploadOverWireTest, UploadsTheFileAndReadsTheAddressesOffTheVideoPage) {
    // --account bob:secret matches the saved account, so the login is accepted.
    test::TDemoWebsiteProcess website({"--account", "bob:secret"});
    ASSERT_EQ(Upload(website), urOK) << worker->LastError();

    // The website stores its first upload as Storage()/1 and shows it at /watch/1.
    EXPECT_EQ(ReadWholeFile(website.Storage() / "1"), ReadWholeFile(video));
    EXPECT_EQ(worker->GetKeyword("VIDEO_URL"), website.URL("/watch/1"));
    EXPECT_THAT(worker->GetKeyword("EMBED_URL"),
                HasSubstr("<iframe src=\"" + website.URL("/watch/1") + "\""));
    EXPECT_THAT(statuses, ElementsAre("Logging in", "Uploading video"));
    const auto size = static_cast<std::int64_t>(fs::file_size(video));
    ASSERT_FALSE(progress.empty());
    EXPECT_GT(progress.back().second, size); // the multipart body is the file and its form fields
    EXPECT_EQ(progress.back().first, progress.back().second);
    // The latest figure at each delivery, never going back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // The texts arrived as the website's form received them.
    std::vector<std::string> page;
    // A separate THTTPWrapper reads the video page once the worker is done.
    THTTPWrapper session;
    session.Get(website.URL("/video/1"), false, page);
    EXPECT_THAT(page, Contains(HasSubstr("Holiday, day 1")));
    EXPECT_THAT(page, Contains("<li id=\"field-privacy\">public</li>"));
}

TEST_F(UploadOverWireTest, WrongPasswordEndsWithLoginIncorrectAndSendsNoFile) {
    // The website knows bob by another password, so its error paragraph fills LOGIN_INCORRECT and
    // the row ends before the upload part.
    test::TDemoWebsiteProcess website({"--account", "bob:other"});
    EXPECT_EQ(Upload(website), urLoginIncorrect);
    EXPECT_EQ(worker->GetKeyword("LOGIN_INCORRECT"), "Wrong user name or password.");
    EXPECT_FALSE(fs::exists(website.Storage() / "1"));
    EXPECT_THAT(statuses, ElementsAre("Logging in"));
}

TEST_F(UploadOverWireTest, VerifyLoginStopsAtTheEndOfTheLoginPart) {
    // With FVerifyLogin set, only the commands between verifyloginstart and verifyloginend run,
    // and both setstatus commands lie outside them.
    test::TDemoWebsiteProcess website({"--account", "bob:secret"});
    EXPECT_EQ(Upload(website, true), urOK);
    EXPECT_TRUE(statuses.empty()) << "commands before verifyloginstart and after verifyloginend never run";
    EXPECT_FALSE(fs::exists(website.Storage() / "1"));

    // Same website, but now the saved password is one it does not know, so the login check itself
    // fails.
    SaveSiteAccount("DemoTube", {"bob", "wrong"});
    EXPECT_EQ(Upload(website, true), urLoginIncorrect);
}

TEST_F(UploadOverWireTest, FailedUploadsAreRetriedAfterAPause) {
    // --fail-uploads 2 makes the website fail the first two uploads; the third attempt stores the
    // file, and each retry announces its number out of three.
    test::TDemoWebsiteProcess website({"--account", "bob:secret", "--fail-uploads", "2"});
    EXPECT_EQ(Upload(website), urOK);
    EXPECT_THAT(statuses, ElementsAre("Logging in", "Uploading video", "Upload attempt 1 of 3",
                                      "Upload attempt 2 of 3"));
    EXPECT_EQ(ReadWholeFile(website.Storage() / "1"), ReadWholeFile(video));
}

TEST_F(UploadOverWireTest, ThreeFailedUploadsStillRunTheFollowingCommands) {
    // With three failures all attempts are used; the row fails with the website's 500, yet the
    // command after the post still sets AFTER_UPLOAD.
    test::TDemoWebsiteProcess website({"--account", "bob:secret", "--fail-uploads", "3"});
    EXPECT_EQ(Upload(website), urUploadFailed);
    EXPECT_THAT(worker->LastError(), HasSubstr("500"));
    EXPECT_EQ(worker->GetKeyword("AFTER_UPLOAD"), "ran");
    EXPECT_EQ(statuses.size(), 5u);
}

TEST_F(UploadOverWireTest, AbortWhileTheWebsiteStallsEndsTheWorkerPromptly) {
    // The website never answers /login, so the worker waits in the first get; Abort comes once
    // Logging in is delivered and must end the run within the 60-second wait.
    test::TDemoWebsiteProcess website({"--account", "bob:secret", "--stall-path", "/login"});
    bool aborted = false;
    EXPECT_EQ(Upload(website, false,
                     [&](TServiceXMLParser& running) {
                         if (!aborted && !statuses.empty()) {
                             running.Abort();
                             aborted = true;
                         }
                     }),
              urAborted);
    EXPECT_THAT(statuses, ElementsAre("Logging in"));
}

TEST_F(UploadOverWireTest, AbortDuringTheUploadBreaksItOff) {
    // --slow-ms 20 keeps the upload running when the first progress figure arrives, so Abort lands
    // mid-transfer.
    test::TDemoWebsiteProcess website({"--account", "bob:secret", "--slow-ms", "20"});
    // Collects debug log messages while it lives.
    test::TDebugCapture log;
    bool aborted = false;
    EXPECT_EQ(Upload(website, false,
                     [&](TServiceXMLParser& running) {
                         if (!aborted && !progress.empty()) {
                             running.Abort();
                             aborted = true;
                         }
                     }),
              urAborted);
    EXPECT_THAT(log.Messages(), Contains("Abort received."));
    EXPECT_FALSE(fs::exists(website.Storage() / "1"));
}

TEST_F(UploadOverWireTest, APageOverTheLimitFailsItsRequestAndTheScriptGoesOn) {
    test::TDemoWebsiteProcess website;
    // MaxPageSize of 100000 in the settings caps how much of an answer is read; the endless page
    // goes past it.
    WriteRegInteger(kSettingsKey, "MaxPageSize", 100000);
    test::TDebugCapture log;
    worker = std::make_unique<TServiceXMLParser>(mainThread);
    worker->InitFromTUploadItem({}, ScriptOf("<get>" + website.URL("/endless") +
                                             "</get><setkeyword param=\"AFTER\">ran</setkeyword>"));
    worker->Start();
    // No account or file is needed, so the row is left empty.
    ASSERT_TRUE(mainThread.ProcessUntil([&] { return worker->Finished(); }, 60s));
    EXPECT_THAT(log.Messages(), Contains("The answer is larger than the limit of 100000 bytes"));
    EXPECT_EQ(worker->GetKeyword("AFTER"), "ran");
}

TEST_F(UploadOverWireTest, AnEndlessPageEndsAtTheDefaultLimitWithinBoundedMemory) {
    test::TDemoWebsiteProcess website;
    test::TDebugCapture log;
    // 400 MiB more than the child starts with: room for a page at the limit, not for an endless one.
    const test::TChildOutcome outcome = test::RunInChild({400u << 20}, [&] {
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem({}, ScriptOf("<get>" + website.URL("/endless") + "</get>"));
        worker->Start();
        mainThread.ProcessUntil([&] { return worker->Finished(); }, 60s);
        std::string limits;
        for (const auto& message : log.Messages()) {
            // Keeps only the limit messages, so Output is exactly that message when the limit was
            // hit once.
            limits += message.starts_with("The answer is larger") ? message : "";
        }
        return limits;
    });
    // Exited false means the child ended by a signal, which is then printed.
    ASSERT_TRUE(outcome.Exited) << outcome.Signal;
    // 67108864 bytes is the limit when MaxPageSize is not set, the same figure BrokenServerTest
    // expects.
    EXPECT_EQ(outcome.Output, "The answer is larger than the limit of 67108864 bytes");
}

// Every request kind and a redirect carry the password; no log line holds it in any form.
class HostilePasswordLogTest : public UploadOverWireTest,
                               public ::testing::WithParamInterface<std::string> {};

TEST_P(HostilePasswordLogTest, NoLogLineDecodesToThePassword) {
    const std::string password = GetParam();
    test::TDemoWebsiteProcess website;
    std::string encodedTarget;
    // Percent-encodes every byte of /echo?p= and the password, ordinary ones too, so '/' becomes
    // %2F; the redirect then leads to an address whose query holds the password.
    for (const unsigned char c : "/echo?p=" + password) {
        char piece[4];
        // piece holds three characters plus the terminating NUL.
        std::snprintf(piece, sizeof piece, "%%%02X", c);
        encodedTarget += piece;
    }
    const std::string base = website.URL("");
    // The password travels in a get query, in urlencoded posts with and without httpencode, in a
    // multipart field and through a redirect.
    const std::string script =
        "<get>" + base +
        "/echo?p=%PASSWORD%</get>"
        "<post type=\"urlencoded\" PostQuery=\"password=%PASSWORD%\">" +
        base +
        "/echo</post>"
        "<post type=\"urlencoded\" httpencode=\"false\" PostQuery=\"password=%PASSWORD%\">" +
        base +
        "/echo</post>"
        "<post type=\"multiform\" URL=\"" +
        base +
        "/echo\"><prop name=\"password\">%PASSWORD%</prop></post>"
        "<get>" +
        base +
        "/redirect?to=%TARGET%</get>"
        "<parsekeyword param=\"SEEN\">Request-Target: %PARAM%</parsekeyword>";
    SaveSiteAccount("DemoTube", {"bob", password});
    test::TDebugCapture log;
    TUploadItem item;
    item.Website = "DemoTube";
    // A custom field, so %TARGET% puts the already-encoded address into the redirect query.
    item.CustomFields = {{"TARGET", encodedTarget}};
    worker = std::make_unique<TServiceXMLParser>(mainThread);
    worker->InitFromTUploadItem(item, ScriptOf(script));
    worker->Start();
    ASSERT_TRUE(mainThread.ProcessUntil([&] { return worker->Finished(); }, 60s));
    mainThread.ProcessPending();

    const auto messages = log.Messages();
    // The redirect was logged and followed: SEEN starting with /echo?p= shows the echo page
    // answered it.
    EXPECT_THAT(messages,
                Contains(HasSubstr("THTTPWrapper.IdHTTPRedirect FRedirectTo " + base + "/echo?p=")));
    EXPECT_THAT(worker->GetKeyword("SEEN"), ::testing::StartsWith("/echo?p="));
    for (const auto& message : messages) {
        // Checked per message so a failure prints the message that revealed it.
        EXPECT_FALSE(test::RevealsSecret(message, password)) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(Passwords, HostilePasswordLogTest, ::testing::ValuesIn(test::kHostilePasswords));

TEST_F(UploadOverWireTest, PasswordNeverReachesTheDebugLog) {
    test::TDemoWebsiteProcess website({"--account", "bob:secret"});
    test::TDebugCapture log;
    ASSERT_EQ(Upload(website), urOK);
    const auto messages = log.Messages();
    // The urlencoded login body is logged with the password replaced by eight stars.
    EXPECT_THAT(messages, Contains(HasSubstr("password=********")));
    for (const auto& message : messages) {
        EXPECT_THAT(message, ::testing::Not(HasSubstr("secret"))) << message;
    }
}

// How many requests the website has answered so far, questions for its statistics aside.
int RequestsSeen(const test::TDemoWebsiteProcess& website) {
    std::vector<std::string> stats;
    THTTPWrapper session;
    session.Get(website.URL("/stats"), false, stats);
    // Cut takes the text between requests= and the line end, and stoi turns it into the count.
    return std::stoi(test::Cut(stats, "requests=", "\n"));
}

// Where a script may send the account and which files a file part may send. {SITE} is the address
// the script names, {OTHER} one it does not: the same website under another name, or another website.
struct TSendingCase {
    std::string Name;
    std::string Commands;
    bool ToOtherWebsite; // {OTHER} is another website; otherwise "localhost" for the named one
    std::string Refusal; // a piece of the error; empty: the request goes out
};

class ScriptSendingTest : public UploadOverWireTest, public ::testing::WithParamInterface<TSendingCase> {};

TEST_P(ScriptSendingTest, TheAccountGoesOnlyToNamedAddressesAndFilePartsSendOnlyTheRowsFile) {
    const TSendingCase& c = GetParam();
    // named is the website SITE points at; other stands for a different website.
    test::TDemoWebsiteProcess named;
    test::TDemoWebsiteProcess other;
    const test::TDemoWebsiteProcess& target = c.ToOtherWebsite ? other : named;
    // In the same-website cases {OTHER} reaches named's port under localhost, a name the script
    // never set, so the check goes by the address written, not by the server reached.
    const std::string otherAddress =
        c.ToOtherWebsite ? other.URL("") : "http://localhost:" + std::to_string(named.Port());
    // The script sets SITE itself, naming where the account may go; VIDEO_URL is set at the end so
    // an allowed run ends urOK.
    std::string commands = "<setkeyword param=\"SITE\">" + named.URL("") + "</setkeyword>" + c.Commands +
                           "<setkeyword param=\"VIDEO_URL\">%SITE%/watch/1</setkeyword>";
    TUploadItem item;
    item.Website = "DemoTube";
    item.Title = "Holiday";
    item.Filename = video.string();
    item.CustomFields = {{"OTHER", otherAddress}};
    // Counted before the run on the website the case's request goes to, so the difference is that
    // request alone.
    const int before = RequestsSeen(target);
    worker = std::make_unique<TServiceXMLParser>(mainThread);
    worker->InitFromTUploadItem(item, ScriptOf(commands));
    worker->Start();
    ASSERT_TRUE(mainThread.ProcessUntil([&] { return worker->Finished(); }, 60s));

    if (c.Refusal.empty()) {
        EXPECT_EQ(worker->Result(), urOK) << worker->LastError();
        EXPECT_EQ(RequestsSeen(target) - before, 1);
    } else {
        EXPECT_EQ(worker->Result(), urUploadFailed);
        EXPECT_THAT(worker->LastError(), HasSubstr(c.Refusal));
        EXPECT_EQ(RequestsSeen(target) - before, 0) << "the website saw the request";
        // secret is the fixture account's password.
        EXPECT_THAT(worker->LastError(), ::testing::Not(HasSubstr("secret")));
    }
}

// PasswordCopiedIntoAnotherKeyword shows the check follows the password into another keyword; the
// two file cases try /etc/passwd directly and through an overwritten _FILE_; the last two are
// allowed: texts without the account to another website, and the account with the row's file to
// SITE.
INSTANTIATE_TEST_SUITE_P(
    Requests, ScriptSendingTest,
    ::testing::Values(
        TSendingCase{"PasswordInAGetToAnotherName", "<get>%OTHER%/echo?p=%PASSWORD%</get>", false,
                     "Refused to send your account for \"DemoTube\" to http://localhost:"},
        TSendingCase{"UserNameInAPostToAnotherWebsite",
                     "<post type=\"urlencoded\" PostQuery=\"u=%USERNAME%\">%OTHER%/echo</post>", true,
                     "Refused to send your account"},
        TSendingCase{
            "PasswordInAMultipartFieldToAnotherWebsite",
            "<post type=\"multiform\" URL=\"%OTHER%/echo\"><prop name=\"p\">%PASSWORD%</prop></post>", true,
            "Refused to send your account"},
        TSendingCase{"PasswordCopiedIntoAnotherKeyword",
                     "<setkeyword param=\"COPY\">x%PASSWORD%</setkeyword><get>%OTHER%/echo?c=%COPY%</get>",
                     false, "Refused to send your account"},
        TSendingCase{
            "AFileOtherThanTheRowsOwn",
            "<post type=\"multiform\" URL=\"%SITE%/echo\"><propfile name=\"f\">/etc/passwd</propfile></post>",
            false, "Refused to send the file \"/etc/passwd\""},
        TSendingCase{
            "TheRowsFileKeywordPointedElsewhere",
            "<setkeyword param=\"_FILE_\">/etc/passwd</setkeyword>"
            "<post type=\"multiform\" URL=\"%SITE%/echo\"><propfile name=\"f\">%_FILE_%</propfile></post>",
            false, "Refused to send the file \"/etc/passwd\""},
        TSendingCase{"TextsWithoutTheAccountToAnotherWebsite", "<get>%OTHER%/echo?t=%TITLE%</get>", true, ""},
        TSendingCase{"TheAccountToTheNamedAddress",
                     "<post type=\"multiform\" URL=\"%SITE%/echo\"><prop name=\"p\">%PASSWORD%</prop>"
                     "<propfile name=\"f\">%_FILE_%</propfile></post>",
                     false, ""}),
    [](const auto& testCase) { return testCase.param.Name; });

// A pipe in place of the video would block the upload in open(), out of reach of Abort.
TEST_F(UploadOverWireTest, AVideoThatIsNoRegularFileFailsTheRowBeforeAnythingIsSent) {
    test::TDemoWebsiteProcess website({"--account", "bob:secret"});
    // Upload reads the video member, so replacing it makes the row name the pipe.
    video = media.Path() / "pipe.mp4";
    // mkfifo makes a named pipe that the owner may read and write.
    ASSERT_EQ(::mkfifo(video.c_str(), 0600), 0);
    const int before = RequestsSeen(website);
    EXPECT_EQ(Upload(website), urUploadFailed);
    EXPECT_THAT(worker->LastError(), HasSubstr("\"" + video.string() + "\" is not a regular file"));
    // Not one request reached the website, so the check came before the script sent anything.
    EXPECT_EQ(RequestsSeen(website) - before, 0);
}

} // namespace
} // namespace quillora
