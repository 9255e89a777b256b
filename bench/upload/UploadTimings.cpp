#include "UploadTimings.h"

#include "BenchSupport.h"
#include "ChildProcess.h"
#include "HTTPTestHelpers.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace quillora::bench {
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

// Even a slow disk takes far less for the largest file measured.
constexpr auto kUploadTimeout = std::chrono::minutes(30);
constexpr auto kPageTimeout = std::chrono::seconds(30);

const std::string kTokenPrefix = "name=\"token\" value=\"";

std::string CutLine(const std::string& line, const std::string& prefix, const std::string& suffix) {
    return test::Cut({line}, prefix, suffix);
}

} // namespace

TMultipartFormData OpenUploadForm(THTTPWrapper& session, const std::string& pageURL, const fs::path& file) {
    test::TLines lines;
    session.Get(pageURL, false, lines);
    const std::string token = test::Cut(lines, kTokenPrefix, "\"");
    if (token.empty()) {
        throw std::runtime_error("the upload page " + pageURL + " holds no token");
    }
    TMultipartFormData form;
    form.AddFormField("token", token);
    form.AddFile("video", file.string());
    return form;
}

int RunUploadChild(const std::string& pageURL, const fs::path& file) {
    try {
        THTTPWrapper session;
        const TMultipartFormData form = OpenUploadForm(session, pageURL, file);
        std::int64_t reported = 0;
        session.OnProgress = [&reported](THTTPWrapper&, std::int64_t done, std::int64_t) { reported = done; };
        session.SetReportProgress(true);
        const long peakBefore = PeakMemoryKiB();
        const auto start = TClock::now();
        test::TLines lines;
        session.PostMultiform(pageURL, form, lines);
        const std::chrono::duration<double> took = TClock::now() - start;
        if (reported == 0) {
            throw std::runtime_error("the upload reported no progress");
        }
        std::printf("RESULT %.6f %ld %ld\n", took.count(), peakBefore, PeakMemoryKiB());
        return 0;
    } catch (const std::exception& error) {
        std::printf("ERROR %s\n", error.what());
        return 1;
    }
}

TUploadFigures TimeOwnUpload(const std::string& program, const std::string& pageURL, const fs::path& file) {
    test::TChildProcess upload(program, {"--upload-child", pageURL, file.string()});
    const std::string line = upload.ReadLine(kUploadTimeout);
    upload.Stop();
    std::istringstream words(line);
    std::string word;
    TUploadFigures figures;
    if (!(words >> word >> figures.Seconds >> figures.PeakBeforeKiB >> figures.PeakKiB) || word != "RESULT") {
        throw std::runtime_error("the upload of " + file.string() + " failed: " + line);
    }
    return figures;
}

TUploadFigures TimeCurlUpload(const std::string& curl, const std::string& pageURL, const fs::path& file) {
    // The token belongs to the session cookie; both come from the page with its headers.
    std::string cookie;
    std::string token;
    {
        test::TChildProcess page(curl, {"-sS", "-D", "-", pageURL});
        while (cookie.empty() || token.empty()) {
            const std::string line = page.ReadLine(kPageTimeout);
            if (cookie.empty()) {
                cookie = CutLine(line, "Set-Cookie: ", ";");
            }
            if (token.empty()) {
                token = CutLine(line, kTokenPrefix, "\"");
            }
        }
    }
    test::TChildProcess upload(curl, {"-sS", "-b", cookie, "-L", "-o", "/dev/null", "-w",
                                      "%{http_code} %{time_total}\n", "-F", "token=" + token, "-F",
                                      "video=@" + file.string(), pageURL});
    const std::string line = upload.ReadLine(kUploadTimeout);
    upload.Stop();
    std::istringstream words(line);
    int status = 0;
    TUploadFigures figures;
    if (!(words >> status >> figures.Seconds) || status != 200) {
        throw std::runtime_error("curl's upload of " + file.string() + " failed: " + line);
    }
    return figures;
}

} // namespace quillora::bench
