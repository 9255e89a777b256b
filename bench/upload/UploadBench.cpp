// Uploads test files of several sizes to the demo website on 127.0.0.1 with THTTPWrapper::PostMultiform
// and with two anchors, the curl command line and `cat` into the socket, in turns; prints the times,
// the ratios and the uploading process's peak memory per size. Then measures how long Abort takes to
// break off a stalled request and a running upload. Exits with 1 when a goal is missed.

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

// Printed by --help, and after every usage error.
const char* kUsage =
    "usage: quillora_upload_bench [options]\n"
    "  --sizes LIST    test file sizes, comma separated (default 10M,100M,1G)\n"
    "  --rounds N      uploads per size with each uploader, best and median shown (default 3)\n"
    "  --aborts N      aborts of a stalled request and of a running upload each (default 20)\n"
    "  --slow-ms N     the website's pause per 64 KiB read during the aborted uploads (default 5)\n";

// A 64 MiB file aborted after 8 MiB, which leaves 56 MiB unsent, so the upload is still running
// when Abort is called.
constexpr std::uint64_t kAbortFileSize = 64ull << 20;
constexpr std::int64_t kAbortAfter = 8 << 20;

// The defaults match kUsage; ParseOptions fills in Sizes.
struct TOptions {
    std::vector<std::uint64_t> Sizes;
    int Rounds = 3;
    int Aborts = 20;
    int SlowMilliseconds = 5;
};

// Splits the list at commas. Any item ParseSize rejects is rethrown as TUsageError, so main prints
// the usage and returns 2 rather than 1.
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
    // An empty list is refused because MeasureThroughput reads Sizes.back().
    if (sizes.empty()) {
        throw TUsageError("--sizes needs at least one size");
    }
    return sizes;
}

// Options are read in name-value pairs. --help stops parsing with exit code 0 wherever it appears
// before a bad option. An option given last without a value is rejected before its name is even
// checked.
TOptions ParseOptions(int argc, char** argv) {
    TOptions options;
    // The default is parsed from the same text that kUsage shows.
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

double MiB(long kib) {
    return static_cast<double>(kib) / 1024;
}

// The own median may be at most 2 % slower than each anchor's: a curl median of 10.0 s allows up
// to 10.2 s.
constexpr double kTimeGoal = 1.02;
constexpr double kPeakGoalMiB = 64;
constexpr double kAbortGoalMilliseconds = 50;

// Seconds per upload of one size, by uploader.
struct TSizeTimes {
    std::vector<double> Own;
    std::vector<double> Curl;
    std::vector<double> Cat;
};

// Returns whether the goals were met: for the largest size, THTTPWrapper's median time within
// kTimeGoal of curl's and of cat's; at every size, the peak memory within kPeakGoalMiB.
bool MeasureThroughput(const TOptions& options, const fs::path& folder) {
    // The path of this very program, passed to TimeOwnUpload. main answers an invocation of
    // "--upload-child" with two arguments by calling RunUploadChild.
    const std::string program = fs::read_symlink("/proc/self/exe").string();
    const std::string curl = FindInPath("curl");
    // One website serves every size; its storage is removed if a signal ends the program.
    test::TDemoWebsiteProcess website;
    RemoveOnSignal(website.Storage());
    const std::string pageURL = website.URL("/open/upload");

    std::printf(
        "Upload to the demo website on 127.0.0.1 (/open/upload): THTTPWrapper::PostMultiform in a\n"
        "process of its own, progress reporting on, against the anchors %s -H 'Expect:' -F and\n"
        "the same request with the file sent by `cat` into the socket; %d round(s) per size, taking\n"
        "turns. Seconds, medians; ratio = THTTPWrapper / anchor (goal <= %.2f for the largest size).\n"
        "Peak memory: VmHWM of the uploading process before and after the upload (goal <= %.0f MiB).\n\n",
        curl.c_str(), options.Rounds, kTimeGoal, kPeakGoalMiB);
    std::printf("%10s | %8s %8s %8s | %9s %9s | %12s %10s\n", "size", "own", "curl", "cat", "own/curl",
                "own/cat", "peak before", "peak after");
    bool peakMet = true;
    TSizeTimes largest;
    for (const std::uint64_t size : options.Sizes) {
        // Checked before each size, because each test file is written only when its turn comes.
        CheckRoom(folder, size);
        const fs::path file = folder / ("video-" + std::to_string(size) + ".mp4");
        WriteTestFile(file, size);
        TSizeTimes times;
        long peakBefore = 0;
        long peak = 0;
        for (int round = 0; round < options.Rounds; ++round) {
            // Taking turns, so that none always runs first.
            for (int turn = 0; turn < 3; ++turn) {
                // Rotates the order of the uploaders: round 0 runs own, curl, cat; round 1 runs
                // curl, cat, own; round 2 runs cat, own, curl.
                switch ((round + turn) % 3) {
                case 0: {
                    const TUploadFigures figures = TimeOwnUpload(program, pageURL, file);
                    // Through TakeStoredVideo this also deletes the stored video, so each upload
                    // frees its space and the next check finds exactly one file.
                    CheckStored(website.Storage(), size, "THTTPWrapper");
                    times.Own.push_back(figures.Seconds);
                    // Keeps the highest figures over all rounds of this size.
                    peakBefore = std::max(peakBefore, figures.PeakBeforeKiB);
                    peak = std::max(peak, figures.PeakKiB);
                    break;
                }
                case 1:
                    times.Curl.push_back(TimeCurlUpload(curl, pageURL, file).Seconds);
                    CheckStored(website.Storage(), size, "curl");
                    break;
                default:
                    times.Cat.push_back(TimeCatUpload(curl, pageURL, file).Seconds);
                    CheckStored(website.Storage(), size, "cat");
                    break;
                }
            }
        }
        // Removed before the next size is written, so only one test file is on disk at a time.
        fs::remove(file);
        // Only the peak after the upload counts toward the goal; the peak before is printed for
        // comparison.
        peakMet = peakMet && MiB(peak) <= kPeakGoalMiB;
        std::printf("%10s | %8.3f %8.3f %8.3f | %9.3f %9.3f | %8.1f MiB %6.1f MiB\n", SizeText(size).c_str(),
                    Median(times.Own), Median(times.Curl), Median(times.Cat),
                    Median(times.Own) / Median(times.Curl), Median(times.Own) / Median(times.Cat),
                    MiB(peakBefore), MiB(peak));
        std::fflush(stdout);
        // After the loop this holds the times of the last size in the list, the one that
        // Sizes.back() names in the checks below.
        largest = std::move(times);
    }
    const std::string size = SizeText(options.Sizes.back());
    const bool curlMet = CheckAtMost(size + ", time against curl -H 'Expect:'",
                                     Median(largest.Own) / Median(largest.Curl), kTimeGoal);
    const bool catMet = CheckAtMost(size + ", time against cat into the socket",
                                    Median(largest.Own) / Median(largest.Cat), kTimeGoal);
    std::printf("  peak memory at every size within %.0f MiB: %s\n\n", kPeakGoalMiB,
                peakMet ? "met" : "MISSED");
    // Stopped before the abort measurements, which each start websites of their own.
    website.Stop();
    return curlMet && catMet && peakMet;
}

// Prints the figures and returns whether the median is within the goal.
bool PrintLatencies(const char* what, const std::vector<double>& milliseconds) {
    std::printf("  %-54s median %7.2f ms   max %7.2f ms   min %7.2f ms\n", what, Median(milliseconds),
                Maximum(milliseconds), Minimum(milliseconds));
    return CheckAtMost("median, ms", Median(milliseconds), kAbortGoalMilliseconds);
}

// The stalled GETs need no file, so the 64 MiB file is written only after they finish and removed
// once the uploads are done.
bool MeasureAbortLatency(const TOptions& options, const fs::path& folder) {
    std::printf("Abort latency: THTTPWrapper::Abort from another thread until the request returns, %d times\n"
                "each (goal: median within 50 ms).\n",
                options.Aborts);
    const bool stalledMet =
        PrintLatencies("stalled GET (--stall-path)", AbortStalledRequests(options.Aborts));

    const fs::path file = folder / "abort.mp4";
    WriteTestFile(file, kAbortFileSize);
    const std::string what = "running upload of " + SizeText(kAbortFileSize) + " (--slow-ms " +
                             std::to_string(options.SlowMilliseconds) + "), after " + SizeText(kAbortAfter);
    const bool runningMet = PrintLatencies(
        what.c_str(), AbortRunningUploads(options.Aborts, options.SlowMilliseconds, file, kAbortAfter));
    fs::remove(file);
    return stalledMet && runningMet;
}

} // namespace

int main(int argc, char** argv) {
    // The child mode is recognized before option parsing and before StartSignalCleanup, so the
    // upload child neither parses options nor starts the signal thread.
    if (argc == 4 && std::strcmp(argv[1], "--upload-child") == 0) {
        return RunUploadChild(argv[2], argv[3]);
    }
    TOptions options;
    try {
        options = ParseOptions(argc, argv);
    } catch (const TUsageError& error) {
        std::fprintf(stderr, "quillora_upload_bench: %s\n%s", error.what(), kUsage);
        // Code 2 marks a usage error, apart from 1 for a missed goal or a failure.
        return 2;
    }
    // Started after parsing but before any thread exists, as StartSignalCleanup requires.
    StartSignalCleanup();
    try {
        test::TTempFolder folder;
        RemoveOnSignal(folder.Path());
        const bool throughputMet = MeasureThroughput(options, folder.Path());
        const bool abortMet = MeasureAbortLatency(options, folder.Path());
        // Both measurements always run, even when the first misses its goal.
        return throughputMet && abortMet ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_upload_bench: %s\n", error.what());
        return 1;
    }
}
