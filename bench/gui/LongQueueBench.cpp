/*
 * Measures how much a queue of finished rows adds to a run over one new 1 MiB row, from the main
 * window and from quillora-cli, against the demo website in a child process. MeasureLongQueue
 * prepares its own program folder, then for each round and each queue length (0, 3,000 and 10,000
 * finished rows) writes the queue either to the autosave file for a child started as
 * --window-long-queue or to a separate batch file for quillora-cli, alternating which side goes
 * first. The window child runs RunWindowLongQueue, which loads the autosave on the first showing,
 * uploads through UploadAllAndWait and returns three figures. The medians for each length are set
 * against the 0-row anchor and checked against the goals.
 */
#include "LongQueueBench.h"

#include "BenchProgramFolder.h"
#include "BenchSupport.h"
#include "CatalogueTrust.h"
#include "ChildFigures.h"
#include "ChildProcess.h"
#include "DemoWebsiteProcess.h"
#include "WindowRun.h"
#include "application/uBatchFile.h"
#include "application/uProgramSession.h"
#include "gui/desktop/uDesktopBus.h"
#include "gui/mainform/frmMainForm.h"
#include "settings/uPaths.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace quillora::bench {
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

constexpr auto kRunTimeout = std::chrono::minutes(5);
// 1 << 20 = 1,048,576 bytes; the same file is the new row and every finished row.
constexpr std::uint64_t kNewFileSize = 1 << 20;
// Queues of finished rows measured, besides the new row alone (0).
constexpr int kShortQueue = 3000;
// The goal for this length is scaled linearly from the 3,000-row goal.
constexpr int kLongQueue = 10000;
// Goals: what the finished rows may add to the run, and the longest wait of input in the window.
constexpr double kExtraSecondsPer3000Rows = 0.2;
// 0.1 s, the 100 ms that the main thread may keep the timer waiting at most.
constexpr double kLongestInputWait = 0.1;
// The timer standing for input: how often the user's events would come.
constexpr int kTickMilliseconds = 10;

// `finished` rows uploaded before, then the new row.
void WriteQueue(const fs::path& batch, const fs::path& file, int finished) {
    // Every finished row points at the same file but carries the Uploaded status and a video URL,
    // as a row uploaded earlier would; only the row pushed last has neither.
    std::vector<TUploadItemPtr> items;
    for (int i = 0; i < finished; ++i) {
        auto item = VideoRow(file);
        item->Title = "Earlier video " + std::to_string(i);
        item->Results.SetStatus(TRowKind::Uploaded, "Uploaded");
        item->Results.VideoURL = "http://127.0.0.1/watch/" + std::to_string(i);
        items.push_back(std::move(item));
    }
    // The new row is always last; RunWindowLongQueue checks Rows().back() for its video URL.
    items.push_back(VideoRow(file));
    SaveBatchFile(batch, items);
}

// The longest time between two ticks of a timer on the main thread, less the tick: how long input
// would have waited at worst.
class TLongestWait : public QObject {
public:
    // Each timeout measures the gap since the previous one, so a gap grows past 10 ms only while
    // the main thread is busy elsewhere; FLast starts at construction, so the first gap counts
    // from there.
    TLongestWait() {
        connect(&FTimer, &QTimer::timeout, this, [this] {
            const auto now = TClock::now();
            FLongest = std::max(FLongest, std::chrono::duration<double>(now - FLast).count());
            FLast = now;
        });
        // A precise timer keeps millisecond accuracy; a coarse timer may fire up to 5% early or
        // late, which would blur the measured gaps.
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.start(kTickMilliseconds);
    }
    // The tick itself is not waiting: a longest gap of 0.135 s gives 0.125 s, and a gap of at most
    // one tick gives 0.
    double Seconds() const { return std::max(0.0, FLongest - kTickMilliseconds / 1000.0); }

private:
    QTimer FTimer;
    TClock::time_point FLast = TClock::now();
    double FLongest = 0;
};

// Wall-clock seconds of the whole quillora-cli process, from its start to its exit; a nonzero exit
// code throws, so a failed run never reaches the medians.
double CommandLineRun(const std::string& cli, const fs::path& batch) {
    const auto start = TClock::now();
    test::TChildProcess upload(cli, {"upload", "--batch", batch.string()});
    if (const int exitCode = upload.Wait(kRunTimeout); exitCode != 0) {
        throw std::runtime_error("quillora-cli upload failed with exit code " + std::to_string(exitCode));
    }
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// One entry per round for a given queue length; the three window series come from the child's
// three figures, in order.
struct TSideFigures {
    std::vector<double> CliSeconds;
    std::vector<double> WindowSeconds;
    std::vector<double> WindowMainThread;
    std::vector<double> WindowLongestWait;
};

// A figure equal to the goal counts as met.
bool CheckGoal(const char* what, double figure, double goal) {
    const bool met = figure <= goal;
    std::printf("  %-60s %8.3f s  goal <= %.3f s  %s\n", what, figure, goal, met ? "met" : "MISSED");
    return met;
}

} // namespace

int RunWindowLongQueue() {
    return RunMeasuredSide([&] {
        TProgramSession session({"quillora"});
        session.Start();
        TQuilloraMainForm form(session, TDesktopBuses::User());
        form.show();
        // The first showing loads the autosave queue and draws it before the run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        TUploadQueue& queue = form.Queue();
        // An empty queue means the autosave was not read, and the run would measure nothing.
        if (queue.Count() == 0) {
            throw std::runtime_error("the window did not load the autosave queue");
        }

        // Created only after the queue is loaded, so the longest wait covers the run and not the
        // start-up; it lives until its figure is read on the return.
        const TLongestWait longestWait;
        const double mainThreadBefore = ProcessorSecondsOfThisThread();
        const auto start = TClock::now();
        UploadAllAndWait(form);
        const std::chrono::duration<double> seconds = TClock::now() - start;
        const double mainThread = ProcessorSecondsOfThisThread() - mainThreadBefore;
        // An empty URL on the last row, the new one, means its upload did not succeed.
        if (queue.Rows().back()->Item()->Results.VideoURL.empty()) {
            throw std::runtime_error("the window's upload of the new row failed");
        }
        return std::vector<double>{seconds.count(), mainThread, longestWait.Seconds()};
    });
}

bool MeasureLongQueue(int rounds) {
    const TBenchProgramFolder folder;
    test::TDemoWebsiteProcess website;
    RemoveOnSignal(website.Storage());
    test::SignWithTestKey(folder.Write("UploadServices.enc", website.DemoCatalogueText()));
    const fs::path file = folder.Path() / "video.mp4";
    WriteTestFile(file, kNewFileSize);
    const fs::path batch = folder.Path() / "CommandLine.xml";
    // The window reads the autosave file on its first showing; quillora-cli gets its own batch
    // file, so neither side loads the queue the other wrote.
    const fs::path autosave = GetDefaultBatchFileName();
    const std::string cli = FileBesideThisProgram("quillora-cli").string();

    std::printf(
        "A run over a queue of finished rows and one new row of %s (\"DemoTube Open\" on 127.0.0.1),\n"
        "from the window (offscreen, actUpload to the run's end) and with quillora-cli upload (the\n"
        "whole process), each in a fresh process, taking turns; the anchor is the same run over the\n"
        "new row alone. %d round(s). Medians (min .. max).\n",
        SizeText(kNewFileSize).c_str(), rounds);
    std::fflush(stdout);
    // A std::map keyed by the number of finished rows, so the report below comes out in the order
    // 0, 3,000, 10,000.
    std::map<int, TSideFigures> figures;
    for (int round = 0; round < rounds; ++round) {
        for (const int finished : {0, kShortQueue, kLongQueue}) {
            // Taking turns, so that neither always runs first.
            for (int turn = 0; turn < 2; ++turn) {
                TSideFigures& side = figures[finished];
                // Round 0 runs the window first and quillora-cli second; round 1 reverses that,
                // and so on.
                if ((round + turn) % 2 == 0) {
                    // Written before every window run, so each run starts with the new row not yet
                    // uploaded.
                    WriteQueue(autosave, file, finished);
                    const std::vector<double> window =
                        FiguresOfChild({"--window-long-queue"}, 3, kRunTimeout);
                    side.WindowSeconds.push_back(window[0]);
                    side.WindowMainThread.push_back(window[1]);
                    side.WindowLongestWait.push_back(window[2]);
                } else {
                    WriteQueue(batch, file, finished);
                    side.CliSeconds.push_back(CommandLineRun(cli, batch));
                }
                // After each side, the website must have stored a file of the new row's size, or
                // the figures would not be those of an upload.
                CheckStored(website.Storage(), kNewFileSize, "the run");
            }
        }
    }
    fs::remove(file);
    website.Stop();

    for (const auto& [finished, side] : figures) {
        const std::string rows = std::to_string(finished) + " finished rows + 1 new";
        std::printf("%s\n", rows.c_str());
        PrintMedian("quillora-cli upload: the whole process", side.CliSeconds, "s", 3);
        PrintMedian("window: actUpload to the run's end", side.WindowSeconds, "s", 3);
        PrintMedian("window: processor time of the main thread", side.WindowMainThread, "s", 3);
        PrintMedian("window: longest wait of input on the main thread", side.WindowLongestWait, "s", 3);
    }
    // Median of one series, chosen by member pointer, for a queue length minus its median for the
    // new row alone; medians of 1.30 s and 1.15 s give 0.15 s.
    const auto extra = [&](int finished, const std::vector<double> TSideFigures::*series) {
        return Median(figures[finished].*series) - Median(figures[0].*series);
    };
    // 0.2 × 10,000 / 3,000 ≈ 0.667 s for the long queue.
    const double longGoal = kExtraSecondsPer3000Rows * kLongQueue / kShortQueue;
    std::printf("Goals (extra time over the anchor of the new row alone):\n");
    bool met = CheckGoal("quillora-cli, 3,000 finished rows", extra(kShortQueue, &TSideFigures::CliSeconds),
                         kExtraSecondsPer3000Rows);
    met = CheckGoal("window, 3,000 finished rows", extra(kShortQueue, &TSideFigures::WindowSeconds),
                    kExtraSecondsPer3000Rows) &&
          met;
    met = CheckGoal("quillora-cli, 10,000 finished rows (linear at worst)",
                    extra(kLongQueue, &TSideFigures::CliSeconds), longGoal) &&
          met;
    met = CheckGoal("window, 10,000 finished rows (linear at worst)",
                    extra(kLongQueue, &TSideFigures::WindowSeconds), longGoal) &&
          met;
    // The maximum over all rounds, not the median, so a single slow round misses the goal.
    met = CheckGoal("window, longest wait of input over 10,000 finished rows (any round)",
                    Maximum(figures[kLongQueue].WindowLongestWait), kLongestInputWait) &&
          met;
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

} // namespace quillora::bench
