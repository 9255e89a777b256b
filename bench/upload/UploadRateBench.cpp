// Uploads a file to the demo website on 127.0.0.1 with THTTPWrapper::PostMultiform under an upload
// speed limit of 5 MiB/s, the file being as large as the limit sends in the time asked for (30 s), and
// prints the rate measured over the whole upload. Exits with 1 when it is off the limit by more than
// 10 %.

#include "BenchSupport.h"
#include "DemoWebsiteProcess.h"
#include "HTTPTestHelpers.h"
#include "TestEnvironment.h"
#include "UploadTimings.h"
#include "http/uUploadRate.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace quillora;
using namespace quillora::bench;

const char* kUsage = "usage: quillora_upload_rate_bench [--seconds N]\n"
                     "  --seconds N     how long the upload takes at the limit (default 30)\n";

// 5 MiB per second, that is 5242880 bytes.
constexpr std::int64_t kLimit = 5 << 20;
constexpr double kTolerance = 0.10;

// Accepts only --seconds, and takes the last value when it is given more than once.
int ParseSeconds(int argc, char** argv) {
    int seconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (option != "--seconds" || i + 1 >= argc) {
            throw TUsageError("unknown option or missing value: " + option);
        }
        seconds = PositiveNumber(option, argv[++i]);
    }
    return seconds;
}

// The upload's bytes per second.
double MeasureLimitedUpload(const std::string& pageURL, const std::filesystem::path& file,
                            std::uint64_t size) {
    THTTPWrapper session;
    const TMultipartFormData form = OpenUploadForm(session, pageURL, file);
    // Set after OpenUploadForm, so only the timed POST runs under the limit; 0 is passed
    // afterwards.
    SetMaxUploadRate(kLimit);
    const auto start = std::chrono::steady_clock::now();
    test::TLines lines;
    session.PostMultiform(pageURL, form, lines);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    SetMaxUploadRate(0);
    // Bytes over elapsed seconds: 150 MiB in 30.5 s gives about 4.92 MiB/s.
    return static_cast<double>(size) / took.count();
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 0;
    try {
        seconds = ParseSeconds(argc, argv);
    } catch (const TUsageError& error) {
        std::fprintf(stderr, "quillora_upload_rate_bench: %s\n%s", error.what(), kUsage);
        return 2;
    }
    StartSignalCleanup();
    try {
        test::TTempFolder folder;
        RemoveOnSignal(folder.Path());
        // The size the limit sends in the given time: the default 30 s gives 150 MiB. The product
        // is taken in 64 bits, so a large --seconds does not overflow int.
        const std::uint64_t size = static_cast<std::uint64_t>(kLimit) * static_cast<std::uint64_t>(seconds);
        CheckRoom(folder.Path(), size);
        const std::filesystem::path file = folder.Path() / "video.mp4";
        WriteTestFile(file, size);
        test::TDemoWebsiteProcess website;
        RemoveOnSignal(website.Storage());

        std::printf(
            "Upload of %s to the demo website on 127.0.0.1 (/open/upload) with THTTPWrapper::PostMultiform\n"
            "under an upload speed limit of %s/s (goal: the measured rate within %.0f %% of it).\n",
            SizeText(size).c_str(), SizeText(kLimit).c_str(), kTolerance * 100);
        std::fflush(stdout);
        const double rate = MeasureLimitedUpload(website.URL("/open/upload"), file, size);
        // Confirms the website stored exactly `size` bytes before the rate is judged, and deletes
        // the stored copy.
        CheckStored(website.Storage(), size, "THTTPWrapper");
        const double ratio = rate / static_cast<double>(kLimit);
        // The second figure recovers the elapsed time as size / rate.
        std::printf("Measured: %.3f MiB/s over %.1f s, %.3f of the limit.\n", rate / (1 << 20),
                    static_cast<double>(size) / rate, ratio);
        // Both directions count: a ratio of 0.92 is off by 0.08 and passes, and 1.12 is off by
        // 0.12 and fails.
        if (std::abs(ratio - 1) > kTolerance) {
            std::fprintf(stderr,
                         "quillora_upload_rate_bench: the rate is off the limit by more than %.0f %%\n",
                         kTolerance * 100);
            return 1;
        }
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_upload_rate_bench: %s\n", error.what());
        return 1;
    }
}
