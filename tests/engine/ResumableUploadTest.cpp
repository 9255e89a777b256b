/*
 * Drives resumable uploads end to end against a local upload server process, for tus and for a
 * Google-style resumable protocol, and checks what reached the server and what the worker
 * reported. Each test wraps a small script with ScriptOf, runs it in a TServiceXMLParser, and
 * pumps the main thread queue until it finishes, collecting status texts, progress pairs and
 * resume points through callbacks that fill fixture vectors. Resume tests call Upload twice on one
 * server: first aborting at a quarter of the file to get a TResumePoint, then passing that point
 * back in, altered or not. The broken-server cases point one-command scripts at misbehaving routes
 * and match part of the failure text.
 */
#include "../settings/SettingsFixture.h"
#include "CatalogueServer.h"
#include "HTTPTestHelpers.h"
#include "UploadServerProcess.h"
#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "engine/uResumableUpload.h"
#include "engine/uServiceXMLParser.h"
#include "http/uHTTPWrapper.h"
#include "http/uUploadRate.h"
#include "localization/uLanguage.h"
#include "settings/uSiteAccount.h"

#include <algorithm>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TUploadServer;
using test::TUploadServerProcess;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Matches chunksize="262144" in both scripts, so chunk counts and the bound of at most one chunk
// sent twice can be worked out from it.
constexpr std::int64_t kChunk = 256 * 1024;
// Names both the Service element built by ScriptOf and the saved site account, so the worker finds
// token-1 for %PASSWORD%.
const std::string kWebsite = "Resumable";

// The session address the server hands out ends up in VIDEO_URL through %_UPLOAD_URL_%, and the
// title travels as upload metadata.
const std::string kTusScript = R"(
    <resumable protocol="tus" url="%SITE%/files/" chunksize="262144">
      <header name="Authorization">Bearer %PASSWORD%</header>
      <metadata name="filename">%TITLE%</metadata>
    </resumable>
    <setkeyword param="VIDEO_URL">%_UPLOAD_URL_%</setkeyword>)";

// The JSON body uses %TITLE:json% so the title's quotes and backslash stay valid JSON; if the
// server's answer holds no video.uuid, the require fails the row.
const std::string kGoogleScript = R"(
    <resumable protocol="google" url="%SITE%/api/v1/videos/upload-resumable" chunksize="262144">
      <header name="Authorization">Bearer %PASSWORD%</header>
      <body type="application/json">{"name": "%TITLE:json%", "filename": "clip.mp4"}</body>
    </resumable>
    <parsejson param="UUID" path="video.uuid"/>
    <require keyword="UUID">The server named no video.</require>
    <setkeyword param="VIDEO_URL">%SITE%/videos/watch/%UUID%</setkeyword>)";

// The form marks SITE as the website's address, so the account may go where the user says.
TCatalogueNode ScriptOf(const std::string& commands) {
    auto document = std::make_shared<const TXMLDocument>(
        TXMLDocument::Parse("<Service name=\"" + kWebsite +
                                "\"><FormBuilder LoginRequired=\"true\"><customfield Name=\"SITE\" "
                                "SiteAddress=\"true\"/></FormBuilder>"
                                "<Uploader>" +
                                commands + "</Uploader></Service>",
                            "test"));
    // Back, not front: FormBuilder comes before Uploader, and the returned node carries the shared
    // document along with the element it points into.
    return {document, document->Root().ChildElements().back()};
}

class ResumableUploadTest : public test::SettingsFixture {
protected:
    // A 2109497-byte video (8 × 262144 + 12345), so nine chunks with a short last one; the saved
    // password token-1 is the token the servers are started with.
    ResumableUploadTest() {
        auto english = std::make_shared<TXMLLanguage>();
        english->LoadLanguage("English");
        SetProgramLanguage(english);
        video = media.Write("clip.mp4", test::RandomBytes(8 * kChunk + 12345));
        SaveSiteAccount(kWebsite, {"me", "token-1"});
    }
    // Puts back the upload rate limit and the program language so the next test does not start
    // with them.
    ~ResumableUploadTest() override {
        SetMaxUploadRate(0);
        SetProgramLanguage(nullptr);
    }

    // Runs the script for the video with the server's address in SITE, from the resume point given;
    // `whileRunning` runs on the main thread after each batch of notifications.
    TUploadResult Upload(const TUploadServerProcess& server, const std::string& script,
                         TResumePoint resume = {},
                         const std::function<void(TServiceXMLParser&)>& whileRunning = {}) {
        TUploadItem item;
        item.Website = kWebsite;
        item.Title = title;
        item.Filename = video.string();
        // SITE is the server's bare base address; each script appends its own path, such as
        // /files/.
        item.CustomFields = {{"SITE", server.URL("")}};
        item.Resume = std::move(resume);
        // Cleared on every call, so a test that uploads twice checks only the second run's
        // notifications.
        statuses.clear();
        progress.clear();
        points.clear();
        // The worker delivers its notifications through mainThread, so the callbacks below run
        // only while ProcessUntil or ProcessPending pumps it.
        worker = std::make_unique<TServiceXMLParser>(mainThread);
        worker->InitFromTUploadItem(item, ScriptOf(script));
        worker->OnStatus = [this](const std::string& status) { statuses.push_back(status); };
        worker->OnResumePoint = [this](const TResumePoint& point) { points.push_back(point); };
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
        // Drains notifications queued after Finished() turned true, so the last progress pair and
        // the final empty resume point are collected before the test looks.
        mainThread.ProcessPending();
        return worker->Result();
    }

    // Aborts the upload once the bars show a quarter of the file, under a speed limit that leaves time
    // for that; returns where the upload stood.
    TResumePoint UploadAndAbortMidway(const TUploadServerProcess& server, const std::string& script) {
        // 2 << 20 is 2097152; with the rate capped, the upload is still running when a quarter of
        // the file shows in the bars.
        SetMaxUploadRate(2 << 20);
        bool aborted = false;
        EXPECT_EQ(Upload(server, script, {},
                         [&](TServiceXMLParser& running) {
                             // FileSize() / 4 is 527374 by integer division; `aborted` keeps Abort
                             // from being called again on later batches while the worker winds
                             // down.
                             if (!aborted && !progress.empty() && progress.back().first > FileSize() / 4) {
                                 running.Abort();
                                 aborted = true;
                             }
                         }),
                  urAborted)
            << worker->LastError();
        // Lifted before returning so the resumed upload that follows runs uncapped.
        SetMaxUploadRate(0);
        // Read after the abort: the worker still holds the session and offset, ready to be passed
        // back as `resume`.
        return worker->ResumePoint();
    }

    std::int64_t FileSize() const { return static_cast<std::int64_t>(fs::file_size(video)); }

    // The one file the server stored, read back.
    std::string Stored(const TUploadServerProcess& server) const {
        // Expects exactly one stored file; with none it returns an empty string so the comparison
        // fails instead of reading past the end.
        const auto files = server.StoredFiles();
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::string() : ReadWholeFile(files.front());
    }

    // Needs QUILLORA_SOURCE_DIR in the environment; as the first member it is set before the
    // constructor body loads the language.
    test::TScopedEnv programFolder{"QUILLORA_PROGRAM_FOLDER",
                                   std::string(std::getenv("QUILLORA_SOURCE_DIR")) + "/data"};
    test::TTempFolder media;
    fs::path video;
    // Holds a double quote, a backslash and a non-ASCII letter, characters that JSON and HTML must
    // escape.
    std::string title = "Holiday \"day 1\" \\ Überfahrt";
    TMainThreadQueue mainThread;
    std::unique_ptr<TServiceXMLParser> worker;
    std::vector<std::string> statuses;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    // Resume points in the order reported; an empty one marks the session as finished.
    std::vector<TResumePoint> points;
};

// One protocol under test: the server variant to start, the script that speaks to it, and the name
// expected in resume points, which also ends the test's name.
struct TProtocolCase {
    TUploadServer Server;
    std::string Script;
    std::string Protocol;
};

class ResumableProtocolTest : public ResumableUploadTest,
                              public ::testing::WithParamInterface<TProtocolCase> {};

TEST_P(ResumableProtocolTest, SendsTheFileInChunksWithOneBarOverTheWholeFile) {
    // The server accepts only the bearer token token-1, the password saved by the fixture.
    TUploadServerProcess server(GetParam().Server, {.Token = "token-1"});
    ASSERT_EQ(Upload(server, GetParam().Script), urOK) << worker->LastError();

    EXPECT_EQ(Stored(server), ReadWholeFile(video));
    // UploadedBytes equal to the file size means no payload byte reached the server twice.
    EXPECT_EQ(server.UploadedBytes(), static_cast<std::uint64_t>(FileSize())) << "every byte went once";
    const auto requests = server.Requests();
    // tus sends chunks with PATCH and the Google-style protocol with PUT; counting both serves
    // either case.
    const auto chunks = std::count_if(requests.begin(), requests.end(), [](const auto& request) {
        return request.Method == "PATCH" || request.Method == "PUT";
    });
    // Ceiling division: (2109497 + 262143) / 262144 = 9 chunk requests.
    EXPECT_EQ(chunks, (FileSize() + kChunk - 1) / kChunk);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(FileSize(), FileSize()));
    // Pairs compare done first, then total; with a fixed total, sorted means done never went down.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The session was known before the first chunk, and the finished upload leaves none behind.
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(points.front().Protocol, GetParam().Protocol);
    EXPECT_EQ(points.front().Offset, 0);
    // The session address lies on the test server, so it is one the server issued.
    EXPECT_THAT(points.front().Session, HasSubstr(server.URL("/")));
    EXPECT_TRUE(points.back().Empty());
    EXPECT_TRUE(worker->ResumePoint().Empty());
    EXPECT_FALSE(worker->GetKeyword("VIDEO_URL").empty());
}

TEST_P(ResumableProtocolTest, AStoppedUploadGoesOnWhereTheServerStandsAndSendsAtMostOneChunkTwice) {
    TUploadServerProcess server(GetParam().Server, {.Token = "token-1"});
    const TResumePoint stopped = UploadAndAbortMidway(server, GetParam().Script);
    ASSERT_FALSE(stopped.Empty()) << "the row keeps the session";
    // The server's count runs over its whole life, so the resumed upload below adds to this
    // figure.
    const std::uint64_t sentBeforeStop = server.UploadedBytes();
    ASSERT_LT(sentBeforeStop, static_cast<std::uint64_t>(FileSize()));

    ASSERT_EQ(Upload(server, GetParam().Script, stopped), urOK) << worker->LastError();
    EXPECT_EQ(Stored(server), ReadWholeFile(video));
    // Both runs together may exceed the file by at most one chunk: 2109497 + 262144 = 2371641
    // bytes.
    EXPECT_LE(server.UploadedBytes(), static_cast<std::uint64_t>(FileSize() + kChunk));
    EXPECT_THAT(statuses, Contains(HasSubstr("Resuming the upload")));
    ASSERT_FALSE(progress.empty());
    // The resumed bars start near what the server already holds instead of at zero, give or take
    // one chunk.
    EXPECT_GE(progress.front().first, static_cast<std::int64_t>(sentBeforeStop) - kChunk)
        << "the bars start from what the server has";
    EXPECT_TRUE(worker->ResumePoint().Empty());
}

TEST_P(ResumableProtocolTest, AnUploadTheServerForgotOrAChangedFileStartsAgainAndSaysSo) {
    TUploadServerProcess server(GetParam().Server, {.Token = "token-1"});
    const TResumePoint stopped = UploadAndAbortMidway(server, GetParam().Script);
    ASSERT_FALSE(stopped.Empty());

    TResumePoint forgotten = stopped;
    // A session address the server never issued, so asking it for an offset finds nothing.
    forgotten.Session = server.URL("/files/0000forgotten");
    // The Google-style server names sessions by an upload_id query on its API path instead of a
    // path under /files/.
    if (GetParam().Server == TUploadServer::Uploadx) {
        forgotten.Session = server.URL("/api/v1/videos/upload-resumable?upload_id=forgotten");
    }
    ASSERT_EQ(Upload(server, GetParam().Script, forgotten), urOK) << worker->LastError();
    EXPECT_THAT(statuses,
                Contains("The website no longer had the stopped upload: sending the file from the start"));
    // The restarted run reported a new session, not the forgotten one.
    EXPECT_NE(points.front().Session, forgotten.Session);

    // A file changed since the stop is never completed with the old one's bytes.
    TResumePoint otherFile = stopped;
    // Replaces the recorded stamp, so the worker no longer takes the file for the one the stopped
    // session began with.
    otherFile.FileStamp = "1:1";
    // Counted before the run, so Requests()[before] is that run's first request.
    const std::size_t before = server.Requests().size();
    ASSERT_EQ(Upload(server, GetParam().Script, otherFile), urOK) << worker->LastError();
    EXPECT_EQ(server.Requests()[before].Method, "POST") << "the old session is not even asked";
}

// Test names end in tus or google, taken from Protocol.
INSTANTIATE_TEST_SUITE_P(Protocols, ResumableProtocolTest,
                         ::testing::Values(TProtocolCase{TUploadServer::Tus, kTusScript, "tus"},
                                           TProtocolCase{TUploadServer::Uploadx, kGoogleScript, "google"}),
                         [](const auto& testCase) { return testCase.param.Protocol; });

TEST_F(ResumableUploadTest, TheMetadataArrivesAsValidJsonWhateverTheTitleHolds) {
    TUploadServerProcess server(TUploadServer::Uploadx, {.Token = "token-1"});
    // Adds a fetch of the video page and cuts out its title element, so SHOWN tells how the name
    // field in the JSON body was decoded.
    ASSERT_EQ(Upload(server, kGoogleScript + R"(
        <request url="%VIDEO_URL%" expect="200"><header name="Authorization">Bearer %PASSWORD%</header></request>
        <parsekeyword param="SHOWN">&lt;title&gt;%PARAM%&lt;/title&gt;</parsekeyword>)"),
              urOK)
        << worker->LastError();
    // Only the quotes come back changed, as the page's &#34;; the backslash and Ü arrive as
    // written, so the JSON escaping survived the trip.
    EXPECT_EQ(worker->GetKeyword("SHOWN"), "Holiday &#34;day 1&#34; \\ Überfahrt");
}

TEST_F(ResumableUploadTest, AWrongTokenFailsTheRowWithTheServersOwnWords) {
    // Replaces the fixture's account so %PASSWORD% becomes token-2 while the server accepts only
    // token-1.
    SaveSiteAccount(kWebsite, {"me", "token-2"});
    TUploadServerProcess server(TUploadServer::Tus, {.Token = "token-1"});
    EXPECT_EQ(Upload(server, kTusScript), urUploadFailed);
    EXPECT_THAT(worker->LastError(), HasSubstr("401"));
    // Besides the status, the error names the address the session was requested from.
    EXPECT_THAT(worker->LastError(), HasSubstr(server.URL("/files/")));
    EXPECT_TRUE(server.StoredFiles().empty());
}

// An upload started over HTTPS never goes on over plain HTTP, wherever the website points it.
TEST_F(ResumableUploadTest, ASessionAddressThatLeavesHttpsIsRefused) {
    // Makes a certificate and key in the temporary folder and has the TLS library trust them
    // through SSL_CERT_FILE, so HTTPS to the local server succeeds.
    const test::TTestCertificate certificate = test::MakeTestCertificate(media.Path());
    const test::TScopedEnv trust{"SSL_CERT_FILE", certificate.CertificateFile.string()};
    TUploadServerProcess server(TUploadServer::Misbehaving, {.CertificateFile = certificate.CertificateFile,
                                                             .KeyFile = certificate.KeyFile});
    ASSERT_THAT(server.URL(""), HasSubstr("https://"));
    EXPECT_EQ(Upload(server, R"(<resumable protocol="tus" url="%SITE%/tus/downgrade/"/>)"), urUploadFailed);
    EXPECT_THAT(worker->LastError(), HasSubstr("gave the upload an address at http://127.0.0.1:"));
    const auto requests = server.Requests();
    // Only the session request reached the server; the refused address saw nothing.
    ASSERT_EQ(requests.size(), 1u) << "nothing went to the plain address";
}

// Name becomes the test's name, Script is a one-route script, and Error is a piece of the expected
// failure text.
struct TBrokenServerCase {
    std::string Name;
    std::string Script;
    std::string Error;
};

class BrokenServerTest : public ResumableUploadTest,
                         public ::testing::WithParamInterface<TBrokenServerCase> {};

// Each route breaks a protocol in one way; each ends the row with a reason and leaves the queue's
// item as it was.
TEST_P(BrokenServerTest, EndsTheRowWithTheReason) {
    // Started with no token or certificate, so each case fails only through its route.
    TUploadServerProcess server(TUploadServer::Misbehaving);
    EXPECT_EQ(Upload(server, GetParam().Script), urUploadFailed);
    EXPECT_THAT(worker->LastError(), HasSubstr(GetParam().Error));
}

// The figures follow from the fixture: 262144 is one chunk, 2109497 the file. StoresNothing stops
// after attempts="2"; OffsetBackwards drops from one chunk to half of one; OffsetPastTheEnd and
// CompleteTooEarly give up after the first chunk; ErrorStatus and ErrorStatusMessage run one
// script and check two parts of one error; DeepJsonAnswer fails through the require, so FIRST
// ended up empty; InvalidJsonTemplate puts the raw %TITLE%, quotes and backslash included, inside
// JSON.
INSTANTIATE_TEST_SUITE_P(
    Routes, BrokenServerTest,
    ::testing::Values(
        TBrokenServerCase{
            "StoresNothing",
            R"(<resumable protocol="tus" url="%SITE%/tus/stuck/" chunksize="262144" attempts="2"/>)",
            "after 2 attempts: the website stored nothing of the bytes from 0 on"},
        TBrokenServerCase{"OffsetBackwards",
                          R"(<resumable protocol="tus" url="%SITE%/tus/backwards/" chunksize="262144"/>)",
                          "The website moved the upload back from byte 262144 to byte 131072"},
        TBrokenServerCase{"OffsetPastTheEnd",
                          R"(<resumable protocol="tus" url="%SITE%/tus/past-end/" chunksize="262144"/>)",
                          "but only 262144 of 2109497 were sent"},
        TBrokenServerCase{"SessionOnAnotherHost",
                          R"(<resumable protocol="tus" url="%SITE%/tus/other-host/" chunksize="262144"/>)",
                          "gave the upload an address at http://127.0.0.2:"},
        TBrokenServerCase{
            "CompleteTooEarly",
            R"(<resumable protocol="google" url="%SITE%/resumable/every-chunk-ok" chunksize="262144">
                               <body>{}</body></resumable>)",
            "complete after 262144 of 2109497 bytes"},
        TBrokenServerCase{"HugeJsonAnswer", R"(<request url="%SITE%/json/huge"/>)",
                          "larger than the limit of 67108864 bytes"},
        TBrokenServerCase{"DeepJsonAnswer", R"(<request url="%SITE%/json/deep"/>
                          <parsejson param="FIRST" path="[0]"/>
                          <require keyword="FIRST">The answer held no value.</require>)",
                          "The answer held no value."},
        TBrokenServerCase{"ErrorStatus", R"(<request url="%SITE%/status/403"/>)",
                          "\"HTTP/1.1 403 Forbidden\" to GET http://127.0.0.1:"},
        TBrokenServerCase{"ErrorStatusMessage", R"(<request url="%SITE%/status/403"/>)",
                          ": Answered with status 403."},
        TBrokenServerCase{
            "InvalidJsonTemplate",
            R"(<request method="POST" url="%SITE%/status/200"><body type="application/json">{"name": "%TITLE%"}</body></request>)",
            "made a JSON text that is not valid"}),
    [](const auto& testCase) { return testCase.param.Name; });

} // namespace
} // namespace quillora
