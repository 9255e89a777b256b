// The peak memory of `quillora-cli run-script` reading one page from the demo website on 127.0.0.1
// (a <get> of the website's filler page, then a <parsekeyword> that finds the last line), for pages of
// 60 MiB and just under the 64 MiB page limit, each with its length stated and sent in chunks without
// one. The anchor is the same script reading a page of 100 bytes. Goal: the program grows by at most the
// limit and 16 MiB over the anchor. Prints the medians of each process's peak memory (wait4) over the
// rounds and exits with 1 when a goal is missed.
//
// usage: quillora_page_memory_bench [ROUNDS]   (default 3)

#include "BenchSupport.h"
#include "ChildProcess.h"
#include "DemoWebsiteProcess.h"
#include "TestEnvironment.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace quillora;
using namespace quillora::bench;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr long kLimit = 64L << 20;
constexpr long kGoalOverAnchor = kLimit + (16L << 20);
constexpr auto kTimeout = std::chrono::minutes(2);

struct TCase {
    const char* Name;
    long Bytes;
    bool Chunked;
};

// The peak memory of one run-script reading the page, in bytes.
double PeakOfRun(const test::TTempFolder& folder, const test::TDemoWebsiteProcess& website,
                 const TCase& page) {
    const std::string url = website.URL("/filler?bytes=" + std::to_string(page.Bytes) + "&amp;text=line%0A" +
                                        (page.Chunked ? "&amp;chunked=1" : "") + "&amp;end=id%3D42");
    const std::string catalogue =
        folder
            .Write("catalogue.xml", "<Services><Service name=\"Page\"><FormBuilder/><Uploader><get>" + url +
                                        "</get><parsekeyword param=\"ID\">id=%PARAM%</parsekeyword>"
                                        "<setkeyword param=\"VIDEO_URL\">http://x/%ID%</setkeyword>"
                                        "</Uploader></Service></Services>")
            .string();
    const std::string video = folder.Write("clip.mp4", std::string(1000, 'v')).string();
    test::TChildProcess run(QUILLORA_CLI,
                            {"run-script", "--catalogue", catalogue, "--website", "Page", "--file", video});
    if (const int exitCode = run.Wait(kTimeout); exitCode != 0) {
        throw std::runtime_error("quillora-cli run-script failed with exit code " + std::to_string(exitCode));
    }
    return static_cast<double>(run.Usage().ru_maxrss) * 1024.0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 3;
    StartSignalCleanup();
    try {
        const test::TTempFolder folder;
        RemoveOnSignal(folder.Path());
        const test::TScopedEnv programFolder("QUILLORA_PROGRAM_FOLDER", (folder.Path() / "program").string());
        const test::TScopedEnv configHome("XDG_CONFIG_HOME", (folder.Path() / "config").string());
        const test::TScopedEnv dataHome("XDG_DATA_HOME", (folder.Path() / "data").string());
        test::TDemoWebsiteProcess website;
        const std::vector<TCase> cases = {{"anchor: a page of 100 bytes", 100, false},
                                          {"60 MiB, its length stated", 60L << 20, false},
                                          {"60 MiB in chunks, no length", 60L << 20, true},
                                          {"just under 64 MiB, its length stated", kLimit - 1024, false},
                                          {"just under 64 MiB in chunks, no length", kLimit - 1024, true}};
        std::vector<std::vector<double>> peaks(cases.size());
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < cases.size(); ++i) {
                peaks[i].push_back(PeakOfRun(folder, website, cases[i]));
            }
        }
        const double anchor = Median(peaks[0]);
        bool met = true;
        std::printf(
            "Peak memory of quillora-cli run-script reading one page, medians of %d rounds; goal: at\n"
            "most %.0f MiB over the anchor.\n",
            rounds, kGoalOverAnchor / kMiB);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const double over = Median(peaks[i]) - anchor;
            const bool caseMet = i == 0 || over <= kGoalOverAnchor;
            met = met && caseMet;
            std::printf("  %-40s %7.1f MiB  over the anchor %6.1f MiB  %s\n", cases[i].Name,
                        Median(peaks[i]) / kMiB, over / kMiB,
                        i == 0    ? ""
                        : caseMet ? "met"
                                  : "MISSED");
        }
        return met ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_page_memory_bench: %s\n", error.what());
        return 1;
    }
}
