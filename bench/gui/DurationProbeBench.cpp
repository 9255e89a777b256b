/*
 * Measures whether probing video durations in the background slows the start of the main window.
 * MeasureDurationProbing fills a bench program folder with the catalogue and its signature, 1000
 * copies of one clip and an autosave queue listing them. It then starts this program again in
 * turns, with --duration-startup and --duration-startup-hidden. Each child runs RunDurationStartup
 * and reports three figures, and the parent compares the medians of the time until drawn. Last, it
 * times probing every file alone in one thread for comparison.
 */
#include "DurationProbeBench.h"

#include "BenchProgramFolder.h"
#include "BenchSupport.h"
#include "ChildFigures.h"
#include "VideoClips.h"
#include "WindowStartupBench.h"
#include "application/uBatchFile.h"
#include "gui/mainform/frmMainForm.h"
#include "media/uVideoDuration.h"
#include "settings/uPaths.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace quillora::bench {
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kVideos = 1000;
// Probing runs beside the start, never in its way.
constexpr double kDrawnGoal = 1.1;
constexpr auto kStartTimeout = std::chrono::minutes(2);

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// The autosave queue: a row for each of the files.
void WriteAutosaveQueue(const std::vector<fs::path>& files) {
    // The rows are saved under GetDefaultBatchFileName(), which with the bench folder's settings
    // is the queue the window loads when it starts.
    std::vector<TUploadItemPtr> items;
    for (std::size_t i = 0; i < files.size(); ++i) {
        auto item = std::make_shared<TUploadItem>();
        item->Website = "DemoTube Open";
        item->Title = "Clip " + std::to_string(i);
        item->Filename = files[i].string();
        items.push_back(std::move(item));
    }
    SaveBatchFile(GetDefaultBatchFileName(), items);
}

// True when no row has an empty Duration cell; an empty queue counts as all shown.
bool EveryDurationShown(const TUploadQueue& queue) {
    const auto& rows = queue.Rows();
    return std::none_of(rows.begin(), rows.end(),
                        [](const auto& row) { return row->Cells().Duration.empty(); });
}

} // namespace

int RunDurationStartup(int rows, bool probing) {
    // The figures are, in order: seconds until drawn, seconds until every duration is shown (the
    // same as the first when not probing), and processor seconds until drawn.
    return RunMeasuredSide([rows, probing] {
        std::vector<double> figures;
        StartWindowUntilDrawn(
            rows,
            [&figures, probing](TQuilloraMainForm& form, double seconds, double processorSeconds) {
                const auto drawn = TClock::now();
                while (probing && !EveryDurationShown(form.Queue())) {
                    // WaitForMoreEvents blocks until an event arrives, so the loop waits for probe
                    // results instead of spinning.
                    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                }
                figures = {seconds, seconds + SecondsSince(drawn), processorSeconds};
            },
            probing);
        return figures;
    });
}

bool MeasureDurationProbing(int rounds) {
    const TBenchProgramFolder folder;
    for (const char* file : {"UploadServices.enc", "UploadServices.enc.sig"}) {
        fs::copy_file(FileBesideThisProgram(file), folder.Path() / file);
    }
    const fs::path clip = folder.Path() / "clip.mp4";
    test::WriteVideoClip(clip, 10);
    std::vector<fs::path> videos;
    for (int i = 0; i < kVideos; ++i) {
        const std::string name = "videos/clip " + std::to_string(i) + ".mp4";
        fs::create_directories(folder.Path() / "videos");
        // Every video is a copy of the same clip, so each probe does the same work.
        fs::copy_file(clip, folder.Path() / name);
        videos.push_back(folder.Path() / name);
    }
    WriteAutosaveQueue(videos);

    std::printf("Durations: the main window offscreen started on an autosave queue of %d real videos (each\n"
                "probed in the background), against the same queue with the Duration column hidden (nothing\n"
                "probed); each in a fresh process, taking turns; %d round(s). Medians (min .. max).\n",
                kVideos, rounds);
    std::fflush(stdout);
    std::vector<double> probedDrawn, probedProcessor, probeRate, plainDrawn, plainProcessor;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Round 0 probes first and round 1 starts with the column hidden, so neither case
            // always runs first.
            const bool probing = (round + turn) % 2 == 0;
            const auto figures = FiguresOfChild(
                {probing ? "--duration-startup" : "--duration-startup-hidden", std::to_string(kVideos)}, 3,
                kStartTimeout);
            (probing ? probedDrawn : plainDrawn).push_back(figures[0] * 1e3);
            (probing ? probedProcessor : plainProcessor).push_back(figures[2] * 1e3);
            if (probing) {
                // Files per second after drawing. For example, 1000 videos shown 2.5 s after the
                // window is drawn gives 400 files/s.
                probeRate.push_back(kVideos / (figures[1] - figures[0]));
            }
        }
    }
    // The lone probe runs in this process after all children have ended, so nothing else competes
    // with it.
    const auto start = TClock::now();
    for (const fs::path& video : videos) {
        if (!ProbeVideoDuration(video)) {
            throw std::runtime_error(video.string() + " could not be probed");
        }
    }
    const double aloneRate = kVideos / SecondsSince(start);

    PrintMedian("with probing: start until the queue is drawn", probedDrawn, "ms");
    PrintMedian("anchor, column hidden: start until the queue is drawn", plainDrawn, "ms");
    PrintMedian("with probing: processor time until drawn", probedProcessor, "ms");
    PrintMedian("column hidden: processor time until drawn", plainProcessor, "ms");
    PrintMedian("probe rate in the window, after the queue is drawn", probeRate, "files/s");
    std::printf("  %-52s %9.1f files/s\n", "probe rate of the probe alone, one thread", aloneRate);
    // The goal looks only at the time until drawn; the rates and processor times are printed for
    // reading.
    const bool met = CheckAtMost("start until drawn, with probing / column hidden",
                                 Median(probedDrawn) / Median(plainDrawn), kDrawnGoal);
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

} // namespace quillora::bench
