/*
 * Runs the demo catalogue's upload scripts against a locally started demo website and checks what
 * arrives there. Before TUploadXMLInterface reads the catalogue, each fixture writes it into a
 * temporary program folder named by QUILLORA_PROGRAM_FOLDER and signs it with the test key. Each
 * run builds a fresh TServiceXMLParser from an item and the catalogue's uploader node, starts it,
 * and pumps the main-thread queue until it finishes. Tests judge the outcome by the result code,
 * the worker's keywords and error text, the files in the website's storage, and the video page
 * fetched back over HTTP.
 */
#include "../settings/SettingsFixture.h"
#include "CatalogueTrust.h"
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uMainThread.h"
#include "engine/uServiceXMLParser.h"
#include "http/uHTTPWrapper.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <cstdlib>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// The demo catalogue's scripts driving the demo website, as an upload run drives them.
class DemoCatalogueTest : public test::SettingsFixture {
protected:
    // Members are initialised in declaration order, so the website process, the program folder and
    // the environment variable pointing at it all exist before this body writes the catalogue and
    // TUploadXMLInterface loads it.
    DemoCatalogueTest() {
        WriteContainerFile(program.Path() / kCatalogueFileName, website.DemoCatalogueText(), {});
        test::SignWithTestKey(program.Path() / kCatalogueFileName);
        catalogue = std::make_unique<TUploadXMLInterface>();
        std::string bytes;
        // The 100 KiB of video are a deterministic byte pattern rather than a repeated byte, so
        // comparing the stored upload with the source file shows that the whole content was
        // carried over unaltered.
        for (int i = 0; i < 100 * 1024; ++i) {
            bytes.push_back(static_cast<char>(i * 31 % 251));
        }
        video = media.Write("clip.mp4", bytes);
        // The saved account matches the --account the website process was started with, so logins
        // succeed unless a test overwrites the password.
        SaveSiteAccount("DemoTube", {"demo", "s3cret"});
    }

    // Each call replaces the previous worker, so keywords and LastError read afterwards belong to
    // the latest run; with verifyLogin set, the script only checks the account.
    TUploadResult Run(const TUploadItem& item, bool verifyLogin = false) {
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(item, catalogue->GetUploaderNode(item.Website));
        worker->FVerifyLogin = verifyLogin;
        worker->Start();
        // The worker reports through the main-thread queue, so the test must process that queue
        // itself; ProcessPending then drains whatever was posted in the same turn as the finish.
        EXPECT_TRUE(mainThread.ProcessUntil([&] { return worker->Finished(); }, 60s));
        mainThread.ProcessPending();
        return worker->Result();
    }

    // The comma in the title and the ampersand in the description check that values reach the
    // website escaped and intact, as the page later shows "Sea &amp; sun".
    TUploadItem Item(const std::string& name) const {
        TUploadItem item;
        item.Website = name;
        item.Title = "Holiday, day 1";
        item.Filename = video.string();
        item.Description = "Sea & sun";
        item.Tags = "sea,sun";
        item.Category = "3";
        item.Language = "de";
        item.CustomFields = {{"PLAYLIST", "Summer"}, {"AUTHOR", "Ann"}};
        return item;
    }

    // Reads the page with a new session of its own, so the result shows only what the website
    // stored, independent of the worker's login.
    std::vector<std::string> VideoPage(const std::string& id) const {
        std::vector<std::string> page;
        THTTPWrapper session;
        session.Get(website.URL("/video/" + id), false, page);
        return page;
    }

    test::TDemoWebsiteProcess website{{"--account", "demo:s3cret"}};
    test::TTempFolder program;
    test::TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER", program.Path().string()};
    test::TTempFolder media;
    fs::path video;
    std::unique_ptr<TUploadXMLInterface> catalogue;
    TMainThreadQueue mainThread;
    // Declared last, the worker is destroyed before the main-thread queue it was built with.
    std::unique_ptr<TServiceXMLParser> worker;
};

// The first upload to a fresh website is stored under "1", which is why the storage file, the
// watch address and the page all use that id.
TEST_F(DemoCatalogueTest, UploadsToTheAccountAndReadsTheAddresses) {
    ASSERT_EQ(Run(Item("DemoTube")), urOK) << worker->LastError();
    EXPECT_EQ(ReadWholeFile(website.Storage() / "1"), ReadWholeFile(video));
    EXPECT_EQ(worker->GetKeyword("VIDEO_URL"), website.URL("/watch/1"));
    EXPECT_THAT(worker->GetKeyword("EMBED_URL"),
                HasSubstr("<iframe src=\"" + website.URL("/watch/1") + "\""));

    const auto page = VideoPage("1");
    EXPECT_THAT(page, Contains(HasSubstr("<span id=\"uploader\">demo</span>")));
    // Each entry is the tail of an element id followed by its expected text, joined into one full
    // list item below.
    for (const std::string field : {"title\">Holiday, day 1", "description\">Sea &amp; sun", "tags\">sea,sun",
                                    "category\">3", "language\">de", "playlist\">Summer"}) {
        EXPECT_THAT(page, Contains("<li id=\"field-" + field + "</li>"));
    }
}

// "DemoTube Open" is a second website in the same catalogue whose script needs no login; the
// AUTHOR custom field shows up on its page.
TEST_F(DemoCatalogueTest, UploadsWithoutAnAccount) {
    ASSERT_EQ(Run(Item("DemoTube Open")), urOK) << worker->LastError();
    EXPECT_EQ(worker->GetKeyword("VIDEO_URL"), website.URL("/watch/1"));
    EXPECT_THAT(VideoPage("1"), Contains("<li id=\"field-author\">Ann</li>"));
}

// Overwrites the matching password from the constructor; the storage check proves the refused
// login stopped the upload before any file was sent.
TEST_F(DemoCatalogueTest, AWrongPasswordIsALoginIncorrectAndSendsNothing) {
    SaveSiteAccount("DemoTube", {"demo", "wrong"});
    EXPECT_EQ(Run(Item("DemoTube")), urLoginIncorrect);
    EXPECT_FALSE(fs::exists(website.Storage() / "1"));
}

// Both checks run in verify-only mode, so even the successful one must leave the storage empty.
TEST_F(DemoCatalogueTest, ChecksAnAccountWithoutUploading) {
    EXPECT_EQ(Run(Item("DemoTube"), true), urOK);
    SaveSiteAccount("DemoTube", {"demo", "wrong"});
    EXPECT_EQ(Run(Item("DemoTube"), true), urLoginIncorrect);
    EXPECT_FALSE(fs::exists(website.Storage() / "1"));
}

// The captured debug log must contain no HTTP GET or POST, which shows that the run stopped before
// contacting the website at all.
TEST_F(DemoCatalogueTest, WithoutASavedPasswordNothingIsSentAndTheReasonIsGiven) {
    ClearSitePassword("DemoTube");
    test::TDebugCapture log;
    EXPECT_EQ(Run(Item("DemoTube")), urUploadFailed);
    EXPECT_EQ(worker->LastError(),
              "No password is saved for the website \"DemoTube\"; nothing was sent to it.");
    for (const auto& message : log.Messages()) {
        EXPECT_THAT(message, Not(HasSubstr("THTTPWrapper.Get"))) << message;
        EXPECT_THAT(message, Not(HasSubstr("THTTPWrapper.Post"))) << message;
    }
}

// Any password a user can type logs in through the demo catalogue, and a wrong one is still refused.
class DemoCatalogueLoginTest : public test::SettingsFixture,
                               public ::testing::WithParamInterface<std::string> {
protected:
    // Each call saves the given password and runs a verify-only login with an item that names only
    // the website, since no upload happens.
    TUploadResult VerifyLogin(const std::string& password) {
        SaveSiteAccount("DemoTube", {"demo", password});
        TUploadItem item;
        item.Website = "DemoTube";
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(item, catalogue->GetUploaderNode("DemoTube"));
        worker->FVerifyLogin = true;
        worker->Start();
        EXPECT_TRUE(mainThread.ProcessUntil([&] { return worker->Finished(); }, 60s));
        mainThread.ProcessPending();
        return worker->Result();
    }

    // The website's only account gets the test parameter as its password, so the first VerifyLogin
    // in the test must succeed exactly as typed.
    test::TDemoWebsiteProcess website{{"--account", "demo:" + GetParam()}};
    test::TTempFolder program;
    test::TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER", program.Path().string()};
    // Initialised in place rather than in a constructor so that website, program and
    // programFolder, declared above, already exist when the catalogue is written and loaded.
    std::unique_ptr<TUploadXMLInterface> catalogue = [this] {
        WriteContainerFile(program.Path() / kCatalogueFileName, website.DemoCatalogueText(), {});
        test::SignWithTestKey(program.Path() / kCatalogueFileName);
        return std::make_unique<TUploadXMLInterface>();
    }();
    TMainThreadQueue mainThread;
    std::unique_ptr<TServiceXMLParser> worker;
};

TEST_P(DemoCatalogueLoginTest, LogsInWithThePasswordAsTyped) {
    EXPECT_EQ(VerifyLogin(GetParam()), urOK);
    // Appending one character must turn the same password into a refusal, so a login that accepts
    // anything cannot pass.
    EXPECT_EQ(VerifyLogin(GetParam() + "x"), urLoginIncorrect);
}

INSTANTIATE_TEST_SUITE_P(Passwords, DemoCatalogueLoginTest, ::testing::ValuesIn(test::kHostilePasswords));

} // namespace
} // namespace quillora
