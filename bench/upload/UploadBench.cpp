// Uploads test files of several sizes to the demo website on 127.0.0.1 with THTTPWrapper::PostMultiform
// and with the curl command line, in turns, and prints the throughput of both, their ratio and the
// uploading process's peak memory per size. Then measures how long Abort takes to break off a stalled
// request and a running upload.

#include "AbortLatency.h"
#include "BenchSupport.h"
#include "DemoWebsiteProcess.h"
#include "TestEnvironment.h"
#include "UploadTimings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quillora;
using namespace quillora::bench;
namespace fs = std::filesystem;

const char* kUsage =
    "usage: quillora_upload_bench [options]\n"
    "  --sizes LIST    test file sizes, comma separated (default 10M,100M,1G)\n"
    "  --rounds N      uploads per size with each uploader, best and median shown (default 3)\n"
    "  --aborts N      aborts of a stalled request and of a running upload each (default 20)\n"
    "  --slow-ms N     the website's pause per 64 KiB read during the aborted uploads (default 5)\n";

constexpr std::uint64_t kAbortFileSize = 64ull << 20;
constexpr std::int64_t kAbortAfter = 8 << 20;

struct TOptions {
    std::vector<std::uint64_t> Sizes;
    int Rounds = 3;
    int Aborts = 20;
    int SlowMilliseconds = 5;
};

std::vector<std::uint64_t> ParseSizes(const std::string& list) {
    std::vector<std::uint64_t> sizes;
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        try {
            sizes.push_back(ParseSize(item));
        } catch (const std::exception&) {
            throw TUsageError("--sizes: not a size: \"" + item + "\" (examples: 10M, 1G)");
        }
    }
    if (sizes.empty()) {
        throw TUsageError("--sizes needs at least one size");
    }
    return sizes;
}

TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    options.Sizes = ParseSizes("10M,100M,1G");
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            throw TUsageError("unknown option or missing value: " + option);
        }
        const std::string value = argv[++i];
        if (option == "--sizes") {
            options.Sizes = ParseSizes(value);
        } else if (option == "--rounds") {
            options.Rounds = PositiveNumber(option, value);
        } else if (option == "--aborts") {
            options.Aborts = PositiveNumber(option, value);
        } else if (option == "--slow-ms") {
            options.SlowMilliseconds = PositiveNumber(option, value);
        } else {
            throw TUsageError("unknown option: " + option);
        }
    }
    return options;
}

double MiBPerSecond(std::uint64_t bytes, double seconds) {
    return static_cast<double>(bytes) / (1 << 20) / seconds;
}

double MiB(long kib) {
    return static_cast<double>(kib) / 1024;
}

void MeasureThroughput(const TOptions& options, const fs::path& folder) {
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::string curl = FindInPath("curl");
    test::TDemoWebsiteProcess website;
    RemoveOnSignal(website.Storage());
    const std::string pageURL = website.URL("/open/upload");

    std::printf("Upload to the demo website on 127.0.0.1 (/open/upload): THTTPWrapper::PostMultiform in a\n"
                "process of its own, progress reporting on, against %s -F; %d round(s) per size,\n"
                "taking turns. MiB/s best and median; ratio = THTTPWrapper / curl (goal >= 0.9).\n"
                "Peak memory: VmHWM of the uploading process before and after the upload (goal <= 64 MiB,\n"
                "flat over the sizes).\n\n",
                curl.c_str(), options.Rounds);
    std::printf("%10s | %9s %9s | %9s %9s | %6s %7s | %12s %10s\n", "size", "own best", "median", "curl best",
                "median", "ratio", "median", "peak before", "peak after");
    long lowestPeak = 0;
    long highestPeak = 0;
    for (const std::uint64_t size : options.Sizes) {
        CheckRoom(folder, size);
        const fs::path file = folder / ("video-" + std::to_string(size) + ".mp4");
        WriteTestFile(file, size);
        std::vector<double> own;
        std::vector<double> reference;
        long peakBefore = 0;
        long peak = 0;
        for (int round = 0; round < options.Rounds; ++round) {
            // Taking turns, so that neither always runs first.
            for (int turn = 0; turn < 2; ++turn) {
                if ((round + turn) % 2 == 0) {
                    const TUploadFigures figures = TimeOwnUpload(program, pageURL, file);
                    CheckStored(website.Storage(), size, "THTTPWrapper");
                    own.push_back(MiBPerSecond(size, figures.Seconds));
                    peakBefore = std::max(peakBefore, figures.PeakBeforeKiB);
                    peak = std::max(peak, figures.PeakKiB);
                } else {
                    const TUploadFigures figures = TimeCurlUpload(curl, pageURL, file);
                    CheckStored(website.Storage(), size, "curl");
                    reference.push_back(MiBPerSecond(size, figures.Seconds));
                }
            }
        }
        fs::remove(file);
        lowestPeak = lowestPeak == 0 ? peak : std::min(lowestPeak, peak);
        highestPeak = std::max(highestPeak, peak);
        std::printf("%10s | %9.1f %9.1f | %9.1f %9.1f | %6.3f %7.3f | %8.1f MiB %6.1f MiB\n",
                    SizeText(size).c_str(), Maximum(own), Median(own), Maximum(reference), Median(reference),
                    Maximum(own) / Maximum(reference), Median(own) / Median(reference), MiB(peakBefore),
                    MiB(peak));
        std::fflush(stdout);
    }
    std::printf("Peak memory over the sizes: %.1f to %.1f MiB (a spread of %.1f MiB).\n\n", MiB(lowestPeak),
                MiB(highestPeak), MiB(highestPeak - lowestPeak));
    website.Stop();
}

void PrintLatencies(const char* what, const std::vector<double>& milliseconds) {
    std::printf("  %-54s median %7.2f ms   max %7.2f ms   min %7.2f ms\n", what, Median(milliseconds),
                Maximum(milliseconds), Minimum(milliseconds));
    std::fflush(stdout);
}

void MeasureAbortLatency(const TOptions& options, const fs::path& folder) {
    std::printf("Abort latency: THTTPWrapper::Abort from another thread until the request returns, %d times\n"
                "each (goal: median under 50 ms).\n",
                options.Aborts);
    PrintLatencies("stalled GET (--stall-path)", AbortStalledRequests(options.Aborts));

    const fs::path file = folder / "abort.mp4";
    WriteTestFile(file, kAbortFileSize);
    const std::string what = "running upload of " + SizeText(kAbortFileSize) + " (--slow-ms " +
                             std::to_string(options.SlowMilliseconds) + "), after " + SizeText(kAbortAfter);
    PrintLatencies(what.c_str(),
                   AbortRunningUploads(options.Aborts, options.SlowMilliseconds, file, kAbortAfter));
    fs::remove(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--upload-child") == 0) {
        return RunUploadChild(argv[2], argv[3]);
    }
    TOptions options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const TUsageError& error) {
        std::fprintf(stderr, "quillora_upload_bench: %s\n%s", error.what(), kUsage);
        return 2;
    }
    StartSignalCleanup();
    try {
        test::TTempFolder folder;
        RemoveOnSignal(folder.Path());
        MeasureThroughput(options, folder.Path());
        MeasureAbortLatency(options, folder.Path());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_upload_bench: %s\n", error.what());
        return 1;
    }
}
