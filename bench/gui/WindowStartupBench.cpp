/*
 * Compares the desktop program's start with a large catalogue and autosave queue against loading
 * the same two files without a window. MeasureStartup writes an encrypted, signed catalogue of
 * 2,000 websites and an autosave of 10,000 rows into its own program folder, starts an Xvfb
 * server, then alternately runs this program as --window-startup and --plain-startup children. The
 * window child goes through StartWindowUntilDrawn; both children report seconds and processor
 * seconds measured inside, and peak memory in KiB, and the plain child also the rows it loaded.
 * Only the ratio of the two median times from exec is checked against the goal.
 */
#include "WindowStartupBench.h"

#include "BenchProgramFolder.h"
#include "BenchSupport.h"
#include "CatalogueTrust.h"
#include "ChildFigures.h"
#include "LargeCatalogue.h"
#include "VirtualXServer.h"
#include "application/uBatchFile.h"
#include "application/uProgramSession.h"
#include "catalogue/Encryption.h"
#include "catalogue/uUploadXMLInterface.h"
#include "gui/desktop/uDesktopBus.h"
#include "gui/mainform/frmMainForm.h"
#include "gui/queue/uQueueModel.h"
#include "settings/uPaths.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>

namespace quillora::bench {
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kWebsites = 2000;
constexpr int kRows = 10000;
constexpr auto kStartTimeout = std::chrono::minutes(2);
// Window median over the plain median, from exec: 600 ms against 450 ms gives 1.33, met.
constexpr double kTimeGoal = 1.5;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Rows as a user's queue holds them: small files that exist, spread over the catalogue's websites.
void WriteAutosaveQueue(const TBenchProgramFolder& folder) {
    std::vector<TUploadItemPtr> items;
    for (int i = 0; i < kRows; ++i) {
        const std::string number = std::to_string(i);
        auto item = std::make_shared<TUploadItem>();
        // Rows are spread evenly over websites 1 to 2,000: row 0 goes to 1, row 1999 to 2,000, row
        // 2000 to 1 again, five rows each.
        item->Website = LargeCatalogueWebsiteName(i % kWebsites + 1);
        item->Title = "Holiday clip " + number;
        // Each row gets a distinct 4,096-byte file, so 10,000 small files exist on disk.
        item->Filename = folder.Write("videos/clip " + number + ".mp4", std::string(4096, 'v')).string();
        item->Description = "First line of the description\r\nSecond line, a little longer than the first.";
        item->Tags = "holiday, sea, " + number;
        item->Category = std::to_string(i % 24);
        item->Language = "lang-0";
        items.push_back(std::move(item));
    }
    SaveBatchFile(GetDefaultBatchFileName(), items);
}

// KiB to MiB: 524,288 KiB gives 512 MiB.
double MiB(double kib) {
    return kib / 1024;
}

} // namespace

void StartWindowUntilDrawn(
    int rows,
    const std::function<void(TQuilloraMainForm& form, double seconds, double processorSeconds)>& whenDrawn,
    bool durationsShown) {
    // Read before the session is created, so both clocks cover the session's start, the window's
    // construction and the loading.
    const double processorBefore = ProcessorSecondsOfThisProcess();
    const auto start = TClock::now();
    TProgramSession session({"quillora"});
    session.Start();
    TQuilloraMainForm form(session, TDesktopBuses::User());
    // Hidden before show(), so the first showing never probes a duration.
    if (!durationsShown) {
        form.ShowColumn(TreeListColVideoDuration, false);
    }
    form.show();
    // The first showing loads the autosave; what that leaves pending draws the list with its rows.
    while (form.Queue().Count() < static_cast<std::size_t>(rows)) {
        // WaitForMoreEvents blocks until an event arrives instead of spinning while the loading
        // goes on; with fewer rows in the autosave than `rows` the loop does not end by itself.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    // The figures are taken before the callback runs, so its own work is never counted.
    whenDrawn(form, SecondsSince(start), ProcessorSecondsOfThisProcess() - processorBefore);
}

int RunWindowStartup(int rows) {
    return RunMeasuredSide([rows] {
        std::vector<double> figures;
        // The peak memory is read inside the callback, while the window still exists.
        StartWindowUntilDrawn(rows, [&figures](TQuilloraMainForm&, double seconds, double processorSeconds) {
            figures = {seconds, processorSeconds, static_cast<double>(PeakMemoryKiB())};
        });
        return figures;
    });
}

int RunPlainStartup() {
    return RunMeasuredSide([] {
        const double processorBefore = ProcessorSecondsOfThisProcess();
        const auto start = TClock::now();
        // Constructing the catalogue interface loads the catalogue; no session and no window exist
        // in this process.
        const TUploadXMLInterface catalogue;
        TUploadQueue queue;
        queue.LoadBatch(GetDefaultBatchFileName());
        // The fourth figure, the rows loaded, lets the parent reject a queue that came back short.
        return std::vector<double>{SecondsSince(start), ProcessorSecondsOfThisProcess() - processorBefore,
                                   static_cast<double>(PeakMemoryKiB()), static_cast<double>(queue.Count())};
    });
}

bool MeasureStartup(int rounds) {
    const TBenchProgramFolder folder;
    WriteContainerFile(folder.Path() / "UploadServices.enc", LargeCatalogue(kWebsites), {});
    test::SignWithTestKey(folder.Path() / "UploadServices.enc");
    WriteAutosaveQueue(folder);
    // Started after the files are written and kept for every round; the environment it sets makes
    // the window children draw on it.
    const TVirtualXServer xServer;

    std::printf(
        "Start-up with a catalogue of %d websites and an autosave queue of %d rows: the main window on an\n"
        "Xvfb X server, from exec until the queue is in it and drawn, against the anchor: a process\n"
        "loading the catalogue and the queue without a window, from exec until loaded; each in a fresh\n"
        "process, taking turns; %d round(s). Medians (min .. max).\n",
        kWebsites, kRows, rounds);
    std::fflush(stdout);
    std::vector<double> windowSeconds, windowInside, windowProcessor, windowPeak;
    std::vector<double> plainSeconds, plainInside, plainProcessor, plainPeak;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            // Round 0 runs the window first, round 1 the plain side first, and so on.
            if ((round + turn) % 2 == 0) {
                const TWholeChild window =
                    FiguresOfWholeChild({"--window-startup", std::to_string(kRows)}, 3, kStartTimeout);
                // SecondsToFigures is the parent's time from exec to the figures, so it includes
                // process start-up; the figures inside count from the child's own start.
                windowSeconds.push_back(window.SecondsToFigures * 1e3);
                windowInside.push_back(window.Figures[0] * 1e3);
                windowProcessor.push_back(window.Figures[1] * 1e3);
                windowPeak.push_back(MiB(window.Figures[2]));
            } else {
                const TWholeChild plain = FiguresOfWholeChild({"--plain-startup"}, 4, kStartTimeout);
                // A short queue would make the plain side look cheap, so the run stops.
                if (plain.Figures[3] != kRows) {
                    throw std::runtime_error("the autosave queue came back with " +
                                             std::to_string(static_cast<long>(plain.Figures[3])) + " rows");
                }
                plainSeconds.push_back(plain.SecondsToFigures * 1e3);
                plainInside.push_back(plain.Figures[0] * 1e3);
                plainProcessor.push_back(plain.Figures[1] * 1e3);
                plainPeak.push_back(MiB(plain.Figures[2]));
            }
        }
    }
    PrintMedian("window: exec until the queue is drawn", windowSeconds, "ms");
    PrintMedian("  of it from session.Start()", windowInside, "ms");
    PrintMedian("anchor, without a window: exec until loaded", plainSeconds, "ms");
    PrintMedian("  of it loading the catalogue and the queue", plainInside, "ms");
    PrintMedian("window: processor time from session.Start()", windowProcessor, "ms");
    PrintMedian("without a window: processor time of the loading", plainProcessor, "ms");
    PrintMedian("window process: peak memory (VmHWM)", windowPeak, "MiB");
    PrintMedian("process without a window: peak memory (VmHWM)", plainPeak, "MiB");
    // Compared on the time from exec, so both processes' start-up counts, not just the loading.
    const bool met = CheckAtMost("time from exec, window / without",
                                 Median(windowSeconds) / Median(plainSeconds), kTimeGoal);
    std::printf("\n");
    std::fflush(stdout);
    return met;
}

} // namespace quillora::bench
