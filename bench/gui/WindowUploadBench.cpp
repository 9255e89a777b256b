/*
 * Compares uploading one test file from the offscreen main window with uploading it through
 * quillora-cli, against the demo website in a child process. MeasureWindowUpload writes the signed
 * demo catalogue and the file, then in each round alternately starts this program as
 * --window-upload and runs quillora-cli upload followed by upload --dry-run. RunWindowUpload adds
 * the file to the window's queue, waits for its duration, then uploads through UploadAllAndWait
 * while TMainThreadCounter counts the main thread's waits and events. The window's processor time
 * during the run is set against quillora-cli's upload less its dry run, and the wake-ups per
 * second against their own goal.
 */
#include "WindowUploadBench.h"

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

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <chrono>
#include <cstdio>

namespace quillora::bench {
namespace fs = std::filesystem;

namespace {

using TClock = std::chrono::steady_clock;

// Even a slow disk takes far less for the largest file measured.
constexpr auto kUploadTimeout = std::chrono::minutes(30);

// Window run processor time over quillora-cli's run: 2.2 s against 2.0 s gives 1.1, still met.
constexpr double kProcessorGoal = 1.1;
// At most 50 wake-ups of the main thread per second of the run.
constexpr double kWakeUpGoal = 50;

// What the main thread's event loop does while this object lives.
class TMainThreadCounter : public QObject {
public:
    TMainThreadCounter() {
        // Application event filters see only events for objects that live in the main thread, so
        // every count here is the main thread's; counting starts at construction.
        QCoreApplication::instance()->installEventFilter(this);
        // With no argument, instance() gives the dispatcher of the constructing thread, which is
        // the main thread here.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { ++FWaits; });
    }

    // Times the loop had nothing left to do and waited; each wait ends in a wake-up.
    double Waits() const { return static_cast<double>(FWaits); }
    // Queued calls delivered: the tasks posted to the main thread, the workers' progress and status
    // among them.
    double QueuedCalls() const { return static_cast<double>(FQueuedCalls); }
    // Every event delivered on the main thread: queued calls, timers, paints, layouts, ...
    double Events() const { return static_cast<double>(FEvents); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        ++FEvents;
        if (event->type() == QEvent::MetaCall) {
            ++FQueuedCalls;
        }
        // The base filter returns false, so every event is only counted and still delivered.
        return QObject::eventFilter(watched, event);
    }

private:
    long long FWaits = 0;
    long long FQueuedCalls = 0;
    long long FEvents = 0;
};

// The processor time of a whole quillora-cli process working on a queue of the file's one row.
double CommandLineRun(const std::string& cli, const std::vector<std::string>& command, const fs::path& batch,
                      const fs::path& file) {
    // The batch file is rewritten on each call with the file's single row.
    SaveBatchFile(batch, {VideoRow(file)});
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.end(), {"--batch", batch.string(), "--json"});
    test::TChildProcess run(cli, arguments);
    if (const int exitCode = run.Wait(kUploadTimeout); exitCode != 0) {
        throw std::runtime_error("quillora-cli " + command.back() + " failed with exit code " +
                                 std::to_string(exitCode));
    }
    // Processor seconds of the child read from its resource usage after Wait, so the whole process
    // counts, from start to exit.
    return ProcessorSeconds(run.Usage());
}

// A user adds a file and starts the run later: its length is in the Duration column by then.
void WaitForTheDuration(const TQueueRow& row) {
    // Each pass handles events for up to 10 ms, so the probe's result can reach the row; after 30
    // s it throws instead of waiting on.
    const auto deadline = TClock::now() + std::chrono::seconds(30);
    while (row.Cells().Duration.empty()) {
        if (TClock::now() > deadline) {
            throw std::runtime_error("the window did not tell the file's duration within 30 s");
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

} // namespace

int RunWindowUpload(const fs::path& file) {
    return RunMeasuredSide([&] {
        TProgramSession session({"quillora"});
        session.Start();
        TQuilloraMainForm form(session, TDesktopBuses::User());
        form.show();
        // The first showing's steps (the autosave, the texts) come before the run.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        TUploadQueue& queue = form.Queue();
        // Waiting here keeps the probing out of the counters and clocks, which all start after it.
        WaitForTheDuration(*queue.AppendItem(VideoRow(file)));

        const TMainThreadCounter counter;
        const double processorBefore = ProcessorSecondsOfThisProcess();
        const double mainThreadBefore = ProcessorSecondsOfThisThread();
        const auto start = TClock::now();
        UploadAllAndWait(form);
        const std::chrono::duration<double> seconds = TClock::now() - start;
        const double processor = ProcessorSecondsOfThisProcess() - processorBefore;
        const double mainThread = ProcessorSecondsOfThisThread() - mainThreadBefore;

        // The parent removes the autosave first, so the queue holds only the appended row and
        // front() is that row.
        const TUploadItem& item = *queue.Rows().front()->Item();
        if (item.Results.VideoURL.empty()) {
            throw std::runtime_error("the window's upload failed: " + item.Results.Status + " " +
                                     item.ErrorText);
        }
        // Six figures, in the order the parent reads them as figures[0] to figures[5].
        return std::vector<double>{seconds.count(),       processor,       mainThread, counter.Waits(),
                                   counter.QueuedCalls(), counter.Events()};
    });
}

bool MeasureWindowUpload(std::uint64_t size, int rounds) {
    const TBenchProgramFolder folder;
    test::TDemoWebsiteProcess website;
    RemoveOnSignal(website.Storage());
    test::SignWithTestKey(folder.Write("UploadServices.enc", website.DemoCatalogueText()));
    // Checked before the file of `size` bytes is written into the folder.
    CheckRoom(folder.Path(), size);
    const fs::path file = folder.Path() / "video.mp4";
    WriteTestFile(file, size);
    const fs::path batch = folder.Path() / "CommandLine.xml";
    const std::string cli = FileBesideThisProgram("quillora-cli").string();

    std::printf(
        "Upload of %s to the demo website on 127.0.0.1 (\"DemoTube Open\"): the main window offscreen\n"
        "against quillora-cli upload, each in a fresh process, taking turns; %d round(s).\n"
        "Medians (min .. max).\n",
        SizeText(size).c_str(), rounds);
    std::fflush(stdout);
    std::vector<double> windowSeconds, windowProcessor, windowRunProcessor, mainThreadProcessor, wakeUps,
        queuedCalls, events;
    std::vector<double> cliSeconds, cliProcessor, cliStartProcessor;
    for (int round = 0; round < rounds; ++round) {
        // Taking turns, so that neither always runs first.
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                // The window starts on an empty autosave queue.
                fs::remove(GetDefaultBatchFileName());
                const TWholeChild window =
                    FiguresOfWholeChild({"--window-upload", file.string()}, 6, kUploadTimeout);
                const std::vector<double>& figures = window.Figures;
                CheckStored(website.Storage(), size, "the window");
                windowSeconds.push_back(figures[0]);
                // The whole child process, exec to exit, as the parent measured it; figures[1] is
                // only the run.
                windowProcessor.push_back(window.ProcessorSeconds);
                windowRunProcessor.push_back(figures[1]);
                mainThreadProcessor.push_back(figures[2]);
                // Counts over the run's seconds: 600 waits in 20 s give 30 per second.
                wakeUps.push_back(figures[3] / figures[0]);
                queuedCalls.push_back(figures[4] / figures[0]);
                events.push_back(figures[5] / figures[0]);
            } else {
                const auto start = TClock::now();
                // The wall time includes writing the batch file; the processor time is that of the
                // child alone.
                cliProcessor.push_back(CommandLineRun(cli, {"upload"}, batch, file));
                cliSeconds.push_back(std::chrono::duration<double>(TClock::now() - start).count());
                CheckStored(website.Storage(), size, "quillora-cli");
                // The dry run has the same start and end without the upload, so subtracting it
                // leaves quillora-cli's run alone.
                cliStartProcessor.push_back(CommandLineRun(cli, {"upload", "--dry-run"}, batch, file));
            }
        }
    }
    fs::remove(file);
    website.Stop();

    PrintMedian("window: run, actUpload to the run's end", windowSeconds, "s", 2);
    PrintMedian("quillora-cli upload: the whole process", cliSeconds, "s", 2);
    PrintMedian("window: processor time of the process", windowProcessor, "s", 2);
    PrintMedian("  of it during the run", windowRunProcessor, "s", 2);
    PrintMedian("  of it on the main thread during the run", mainThreadProcessor, "s", 2);
    PrintMedian("quillora-cli: processor time of the process", cliProcessor, "s", 2);
    PrintMedian("  of upload --dry-run, the same start and end", cliStartProcessor, "s", 2);
    // A difference of medians, not a median of differences: 2.4 s less 0.3 s gives 2.1 s.
    const double cliRun = Median(cliProcessor) - Median(cliStartProcessor);
    std::printf("  anchor, quillora-cli's run: the difference                %.2f s\n", cliRun);
    PrintMedian("main thread: queued calls delivered per second", queuedCalls, "/s", 2);
    PrintMedian("main thread: events delivered per second", events, "/s", 2);
    PrintMedian("main thread: wake-ups per second", wakeUps, "/s", 2);
    const bool processorMet = CheckAtMost("processor time of the run, window / quillora-cli",
                                          Median(windowRunProcessor) / cliRun, kProcessorGoal);
    const bool wakeUpsMet = CheckAtMost("main thread: wake-ups per second", Median(wakeUps), kWakeUpGoal);
    std::printf("\n");
    std::fflush(stdout);
    return processorMet && wakeUpsMet;
}

} // namespace quillora::bench
