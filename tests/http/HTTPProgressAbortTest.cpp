/*
 * Checks that THTTPWrapper reports progress, can be aborted from another thread, and fails on
 * server errors, all against demo website processes started with special options. Progress is
 * recorded through the session's OnProgress callback after SetReportProgress(true); reporting
 * switches itself off once the whole body is reported. Abort tests wait until the website's /stats
 * shows the request stalled, call Abort from the test thread, then expect EHTTPError from the
 * request thread. Upload tests first fetch the upload page for its form token and finally check
 * that the website's storage folder is left empty.
 */
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "http/uHTTPWrapper.h"

#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace quillora {
namespace {

using test::Cut;
using test::TDemoWebsiteProcess;
using test::TLines;
using testing::HasSubstr;

using TReport = std::pair<std::int64_t, std::int64_t>; // done, total

// Long enough for any request that is not broken off to show that it was not.
constexpr auto kGenerousWait = std::chrono::seconds(30);

// Appends every (done, total) report to the given vector. The callback holds a reference, so the
// vector must outlive the session's use of it.
std::vector<TReport>& RecordProgress(THTTPWrapper& session, std::vector<TReport>& reports) {
    session.OnProgress = [&reports](THTTPWrapper&, std::int64_t done, std::int64_t total) {
        reports.emplace_back(done, total);
    };
    return reports;
}

// Reads the token from the hidden field of the upload page, and builds the form the upload page
// posts with the file under "video".
TMultipartFormData OpenUploadForm(THTTPWrapper& session, const TDemoWebsiteProcess& website,
                                  const std::filesystem::path& file) {
    TLines lines;
    session.Get(website.URL("/open/upload"), false, lines);
    TMultipartFormData form;
    form.AddFormField("token", Cut(lines, "name=\"token\" value=\"", "\""));
    form.AddFile("video", file.string());
    return form;
}

// "a=" plus 99998 bytes gives 100000. Reports come at each multiple of 32768 (32768, 65536, 98304)
// and then at 100000, after which reporting is off by itself.
TEST(HTTPProgress, ABodyOf100000BytesReportsEvery32768BytesThenStops) {
    TDemoWebsiteProcess website;
    THTTPWrapper session;
    std::vector<TReport> reports;
    RecordProgress(session, reports);
    const std::string query = "a=" + std::string(99998, 'x');
    TLines lines;

    session.SetReportProgress(true);
    ASSERT_TRUE(session.PostURLEncoded(website.URL("/echo"), query, lines));
    EXPECT_EQ(reports,
              (std::vector<TReport>{{32768, 100000}, {65536, 100000}, {98304, 100000}, {100000, 100000}}));
    EXPECT_FALSE(session.ReportProgress());

    session.PostURLEncoded(website.URL("/echo"), query, lines);
    // The second post runs with reporting off, so no report is added to the four already recorded.
    EXPECT_EQ(reports.size(), 4u) << "reporting must stay off until switched on again";
}

TEST(HTTPProgress, AnUploadAndADownloadReportAgainstTheirOwnSizes) {
    TDemoWebsiteProcess website;
    test::TTempFolder folder;
    const std::string content = test::RandomBytes(500000);
    const auto file = folder.Write("clip.mp4", content);
    THTTPWrapper session;
    std::vector<TReport> reports;
    RecordProgress(session, reports);
    TMultipartFormData form = OpenUploadForm(session, website, file);
    TLines lines;

    session.SetReportProgress(true);
    ASSERT_TRUE(session.PostMultiform(website.URL("/open/upload"), form, lines));
    ASSERT_FALSE(reports.empty());
    // The total is taken from the first report, and the loop below expects it in every report.
    const std::int64_t total = reports.front().second;
    EXPECT_GT(total, static_cast<std::int64_t>(content.size()))
        << "the body is the file plus the form around it";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        // Report i is expected at (i + 1) steps, capped at the total, so the last report equals
        // the total.
        const std::int64_t step =
            std::min<std::int64_t>(kProgressStep * static_cast<std::int64_t>(i + 1), total);
        EXPECT_EQ(reports[i], TReport(step, total)) << "report " << i;
    }
    EXPECT_EQ(reports.back().first, total);

    reports.clear();
    std::ostringstream fetched;
    session.SetReportProgress(true);
    // The download address is cut from the page the upload answered with.
    session.GetToStream(website.URL("/files/" + Cut(lines, "href=\"/files/", "\"")), false, fetched);
    ASSERT_FALSE(reports.empty());
    for (const auto& [done, size] : reports) {
        // The download reports against its own 500000 bytes, not against the earlier upload's
        // total.
        EXPECT_EQ(size, 500000) << "a download reports against its own size only";
        EXPECT_LE(done, size);
    }
    EXPECT_EQ(reports.back(), TReport(500000, 500000));
    EXPECT_FALSE(session.ReportProgress());
}

// A range sent alone reports against its own length. With ProgressTotal set and ProgressBase set
// to each chunk's offset, reports count against the whole file: the second chunk starts at 120000,
// so its first report is 120000 + 32768 = 152768. Each chunk also reports its own end, 120000 and
// 240000. Reporting stays on until done reaches 300000.
TEST(HTTPProgress, AFileRangeReportsAgainstItsOwnSizeOrTheWholeItIsAChunkOf) {
    TDemoWebsiteProcess website;
    test::TTempFolder folder;
    const auto file = folder.Write("clip.mp4", test::RandomBytes(300000)).string();
    struct TChunk {
        std::int64_t Offset;
        std::int64_t Length;
    };
    struct TCase {
        std::string Name;
        std::int64_t Total;
        std::vector<TChunk> Chunks;
        std::vector<TReport> Reports;
    };
    const std::vector<TCase> cases = {
        {"one range on its own",
         0,
         {{1000, 100000}},
         {{32768, 100000}, {65536, 100000}, {98304, 100000}, {100000, 100000}}},
        {"three chunks of one file",
         300000,
         {{0, 120000}, {120000, 120000}, {240000, 60000}},
         {{32768, 300000},
          {65536, 300000},
          {98304, 300000},
          {120000, 300000},
          {152768, 300000},
          {185536, 300000},
          {218304, 300000},
          {240000, 300000},
          {272768, 300000},
          {300000, 300000}}},
    };
    for (const auto& [name, total, chunks, expected] : cases) {
        THTTPWrapper session;
        std::vector<TReport> reports;
        RecordProgress(session, reports);
        session.SetReportProgress(true);
        for (const auto& [offset, length] : chunks) {
            EXPECT_TRUE(session.ReportProgress()) << name << ": switched off before the whole was sent";
            session.Exchange({.Method = "PATCH",
                              .URL = website.URL("/echo"),
                              .BodyKind = THTTPRequest::TBody::FileRange,
                              .FilePath = file,
                              .Offset = offset,
                              .Length = length,
                              .ProgressBase = total > 0 ? offset : 0,
                              .ProgressTotal = total});
        }
        EXPECT_EQ(reports, expected) << name;
        EXPECT_FALSE(session.ReportProgress()) << name;
    }
}

TEST(HTTPAbort, AbortBreaksOffARequestTheServerNeverAnswers) {
    // The website holds any request to /stall without answering, and counts it under "stalled" in
    // /stats.
    TDemoWebsiteProcess website({"--stall-path", "/stall"});
    THTTPWrapper session;
    auto request = std::async(std::launch::async, [&] {
        TLines lines;
        session.Get(website.URL("/stall"), false, lines);
    });

    // Abort only once the request is really waiting on the server.
    THTTPWrapper observer;
    TLines stats;
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    // Polls /stats through a second session until the request is held, failing if the deadline
    // passes or the request ends on its own first. The stats lines start empty, so the loop always
    // polls at least once.
    while (Cut(stats, "stalled=", "\n") != "1") {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the request never reached the server";
        ASSERT_NE(request.wait_for(std::chrono::milliseconds(5)), std::future_status::ready);
        observer.Get(website.URL("/stats"), false, stats);
    }
    // Called from the test thread while the request thread is still waiting on the server.
    session.Abort();

    ASSERT_EQ(request.wait_for(kGenerousWait), std::future_status::ready);
    EXPECT_THROW(request.get(), EHTTPError);
    EXPECT_TRUE(session.Aborted());

    // The mark stays: later requests of the session fail at once as well.
    TLines lines;
    // Once aborted, every later request of the session fails. The throwing form throws, and the
    // form called with true returns true with no lines.
    EXPECT_THROW(session.Get(website.URL("/lines"), false, lines), EHTTPError);
    EXPECT_TRUE(session.Get(website.URL("/lines"), true, lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(session.Aborted());
}

// A bodyless GET, a 3 MiB file range PUT and a text PATCH must each end with exactly "Request
// aborted". Each runs on a fresh session, while one observer session polls the stats.
TEST(HTTPAbort, AbortBreaksOffAnExchangeOfAnyBody) {
    TDemoWebsiteProcess website({"--stall-path", "/stall"});
    test::TTempFolder folder;
    const auto file = folder.Write("clip.mp4", test::RandomBytes(3 * 1024 * 1024)).string();
    const std::vector<THTTPRequest> requests = {
        {.URL = website.URL("/stall")},
        {.Method = "PUT",
         .URL = website.URL("/stall"),
         .BodyKind = THTTPRequest::TBody::FileRange,
         .FilePath = file},
        {.Method = "PATCH", .URL = website.URL("/stall"), .BodyKind = THTTPRequest::TBody::Text, .Text = "x"},
    };
    THTTPWrapper observer;
    for (const THTTPRequest& request : requests) {
        THTTPWrapper session;
        auto exchange = std::async(std::launch::async, [&] { session.Exchange(request); });
        TLines stats;
        const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
        while (Cut(stats, "stalled=", "\n") != "1") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << request.Method << ": never reached the server";
            ASSERT_NE(exchange.wait_for(std::chrono::milliseconds(5)), std::future_status::ready)
                << request.Method;
            observer.Get(website.URL("/stats"), false, stats);
        }
        session.Abort();

        ASSERT_EQ(exchange.wait_for(kGenerousWait), std::future_status::ready) << request.Method;
        try {
            exchange.get();
            ADD_FAILURE() << request.Method << " finished although it was aborted";
        } catch (const EHTTPError& error) {
            EXPECT_STREQ(error.what(), "Request aborted") << request.Method;
        }
        // The website lets go of the stalled request once the connection is gone.
        while (Cut(stats, "stalled=", "\n") != "0") {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline)
                << request.Method << ": the connection stayed";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            observer.Get(website.URL("/stats"), false, stats);
        }
    }
}

TEST(HTTPAbort, AbortBreaksOffARunningUploadAndNothingIsStored) {
    // The website answers slowly with this option, so a 16 MiB upload is still running when the
    // abort comes.
    TDemoWebsiteProcess website({"--slow-ms", "20"});
    test::TTempFolder folder;
    const auto file = folder.Write("big.mp4", test::RandomBytes(16 * 1024 * 1024));
    THTTPWrapper session;
    TMultipartFormData form = OpenUploadForm(session, website, file);
    std::promise<void> started;
    session.OnProgress = [&started, first = true](THTTPWrapper&, std::int64_t, std::int64_t) mutable {
        // std::exchange lets only the first report set the promise; a second set_value would throw
        // std::future_error on the upload thread.
        if (std::exchange(first, false)) {
            started.set_value();
        }
    };

    session.SetReportProgress(true);
    auto upload = std::async(std::launch::async, [&] {
        TLines lines;
        session.PostMultiform(website.URL("/open/upload"), form, lines);
    });
    ASSERT_EQ(started.get_future().wait_for(kGenerousWait), std::future_status::ready);
    session.Abort();

    ASSERT_EQ(upload.wait_for(kGenerousWait), std::future_status::ready);
    try {
        upload.get();
        FAIL() << "the upload finished although it was aborted";
    } catch (const EHTTPError& error) {
        EXPECT_THAT(error.what(), HasSubstr("aborted"));
    }
    EXPECT_TRUE(session.Aborted());

    // Stopping the website first lets the storage check see everything it wrote for the broken-off
    // upload.
    ASSERT_TRUE(website.Stop());
    EXPECT_TRUE(std::filesystem::is_empty(website.Storage())) << "a broken-off upload left a file behind";
}

TEST(HTTPFailures, AnUploadAnswered500FailsAndTheNextOneGoesThrough) {
    // The website answers the first upload with 500. The same form then goes through on the second
    // try.
    TDemoWebsiteProcess website({"--fail-uploads", "1"});
    test::TTempFolder folder;
    const auto file = folder.Write("clip.mp4", test::RandomBytes(100000));
    THTTPWrapper session;
    TMultipartFormData form = OpenUploadForm(session, website, file);
    TLines lines;
    try {
        session.PostMultiform(website.URL("/open/upload"), form, lines);
        FAIL() << "an upload answered 500 must throw";
    } catch (const EHTTPError& error) {
        // The error carries the HTTP status of the answer.
        EXPECT_EQ(error.Status(), 500);
    }
    EXPECT_TRUE(session.PostMultiform(website.URL("/open/upload"), form, lines));
    EXPECT_EQ(Cut(lines, "<span id=\"file-size\">", "</span>"), "100000");
}

TEST(HTTPFailures, AConnectionDroppedDuringAnUploadFailsIt) {
    TDemoWebsiteProcess website({"--drop-upload"});
    test::TTempFolder folder;
    const auto file = folder.Write("clip.mp4", test::RandomBytes(2 * 1024 * 1024));
    THTTPWrapper session;
    TMultipartFormData form = OpenUploadForm(session, website, file);
    TLines lines;
    try {
        session.PostMultiform(website.URL("/open/upload"), form, lines);
        FAIL() << "a dropped upload must throw";
    } catch (const EHTTPError& error) {
        // Status 0 here means the connection dropped and no HTTP status was received.
        EXPECT_EQ(error.Status(), 0);
    }
    ASSERT_TRUE(website.Stop());
    EXPECT_TRUE(std::filesystem::is_empty(website.Storage()));
}

} // namespace
} // namespace quillora
