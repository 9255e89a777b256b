// The desktop program's main window, offscreen, in two benchmarks. Each measured side runs in a fresh
// process (this program again, with a mode argument) in a program folder and settings of the
// benchmark's own.
//
// upload: a test file of --size bytes (default 1G) sent to the demo website on 127.0.0.1 ("DemoTube
// Open", no account) from the main window (program session, TQuilloraMainForm, the file queued,
// actUpload, the Qt event loop until the run has ended), against `quillora-cli upload` of the same file
// to the same website; taking turns, --upload-rounds rounds (default 3). Medians of:
//   - wake-ups of the main thread per second of the window's run (goal under 50): the times the
//     main thread's event loop ran out of work and waited (QAbstractEventDispatcher::aboutToBlock), each
//     ended by a wake-up, from actUpload to the run's end. Beside it, per second, the queued calls
//     delivered on the main thread (QEvent::MetaCall: the tasks the worker posts, progress and status
//     among them) and every event delivered there (an event filter on the application).
//   - processor time (user and system, wait4): the whole window process, from exec to exit, against the
//     whole quillora-cli process. Goal: window / quillora-cli at most 1.1. Beside it, the window's
//     share during the run (getrusage) and its main thread's (the window's own work: progress, paints;
//     the upload itself runs on a worker thread).
//
// startup: a catalogue of 2,000 websites (encrypted, as shipped) and an autosave queue of 10,000 rows
// pointing at small files that exist. The window side, on an Xvfb X server the benchmark starts, is
// timed from exec until the first showing has loaded the queue and the events then pending have been
// processed (the list drawn); the side without a window, from exec until it has loaded the same
// catalogue file (TUploadXMLInterface) and autosave file (TUploadQueue::LoadBatch). Taking turns,
// --startup-rounds rounds (default 7). Medians of the time (goal: window / without at most 1.5), of the
// processor time of the loading (user and system; less disturbed by other programs on a busy machine)
// and of each process's peak memory (VmHWM).
//
// durations: an autosave queue of 1,000 real ten-second videos (written once with the ffmpeg command
// line, then copied), whose durations the window probes in the background, against the same queue of
// files that are not there (nothing to probe). Taking turns, --startup-rounds rounds. Medians of the time
// until the queue is drawn (goal: about the same with probing) and of the processor time over it; the
// probe rate in the window (rows / time from the drawn queue to the last duration shown) and of the
// probe alone on one thread.
//
// queue: a run over 3,000 and 10,000 uploaded rows and one new row of 1 MiB, from the window and with
// `quillora-cli upload` (the whole process), against the same run over the new row alone; taking turns,
// --queue-rounds rounds (default 3). Goals: the finished rows add at most 0.2 s per 3,000, and the
// window's main thread never keeps a 10 ms timer (standing for input) waiting more than 100 ms.
//
// Exits with 1 when a goal it checks is missed.

#include "BenchSupport.h"
#include "DurationProbeBench.h"
#include "LongQueueBench.h"
#include "WindowStartupBench.h"
#include "WindowUploadBench.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quillora::bench;

const char* kUsage =
    "usage: quillora_gui_bench [upload|startup|durations|queue] [options]   (all four without a name)\n"
    "  --size SIZE          the uploaded test file: 100M, 1G, ... (default 1G)\n"
    "  --upload-rounds N    uploads with each uploader (default 3)\n"
    "  --startup-rounds N   starts with and without the window, and with and without probing (default 7)\n"
    "  --queue-rounds N     runs over long queues from the window and with quillora-cli (default 3)\n";

struct TOptions {
    bool Upload = true;
    bool Startup = true;
    bool Durations = true;
    bool Queue = true;
    std::uint64_t Size = 1ull << 30;
    int UploadRounds = 3;
    int StartupRounds = 7;
    int QueueRounds = 3;
};

TOptions ParseOptions(const std::vector<std::string>& arguments) {
    TOptions options;
    std::size_t i = 0;
    if (!arguments.empty() && (arguments[0] == "upload" || arguments[0] == "startup" ||
                               arguments[0] == "durations" || arguments[0] == "queue")) {
        options.Upload = arguments[0] == "upload";
        options.Startup = arguments[0] == "startup";
        options.Durations = arguments[0] == "durations";
        options.Queue = arguments[0] == "queue";
        ++i;
    }
    for (; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= arguments.size()) {
            throw TUsageError("unknown option or missing value: " + option);
        }
        const std::string& value = arguments[++i];
        if (option == "--size") {
            try {
                options.Size = ParseSize(value);
            } catch (const std::exception& error) {
                throw TUsageError(error.what());
            }
        } else if (option == "--upload-rounds") {
            options.UploadRounds = PositiveNumber(option, value);
        } else if (option == "--startup-rounds") {
            options.StartupRounds = PositiveNumber(option, value);
        } else if (option == "--queue-rounds") {
            options.QueueRounds = PositiveNumber(option, value);
        } else {
            throw TUsageError("unknown option: " + option);
        }
    }
    return options;
}

// The measured sides, each in a process of its own; none when the arguments name no side.
std::optional<int> RunMeasuredSide(int argc, char** argv, const std::vector<std::string>& arguments) {
    if (arguments.size() == 2 && arguments[0] == "--window-upload") {
        QApplication application(argc, argv);
        return RunWindowUpload(arguments[1]);
    }
    if (arguments.size() == 2 && arguments[0] == "--window-startup") {
        QApplication application(argc, argv);
        return RunWindowStartup(std::stoi(arguments[1]));
    }
    if (arguments.size() == 2 &&
        (arguments[0] == "--duration-startup" || arguments[0] == "--duration-startup-hidden")) {
        QApplication application(argc, argv);
        return RunDurationStartup(std::stoi(arguments[1]), arguments[0] == "--duration-startup");
    }
    if (arguments.size() == 1 && arguments[0] == "--window-long-queue") {
        QApplication application(argc, argv);
        return RunWindowLongQueue();
    }
    if (arguments.size() == 1 && arguments[0] == "--plain-startup") {
        return RunPlainStartup();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The demo website's catalogue is read from the source tree.
    ::setenv("QUILLORA_SOURCE_DIR", QUILLORA_SOURCE_DIR, 0);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const std::optional<int> exitCode = RunMeasuredSide(argc, argv, arguments)) {
        return *exitCode;
    }
    TOptions options;
    try {
        options = ParseOptions(arguments);
    } catch (const TUsageError& error) {
        std::fprintf(stderr, "quillora_gui_bench: %s\n%s", error.what(), kUsage);
        return 2;
    }
    StartSignalCleanup();
    try {
        bool goalsMet = true;
        if (options.Upload) {
            goalsMet = MeasureWindowUpload(options.Size, options.UploadRounds) && goalsMet;
        }
        if (options.Startup) {
            goalsMet = MeasureStartup(options.StartupRounds) && goalsMet;
        }
        if (options.Durations) {
            goalsMet = MeasureDurationProbing(options.StartupRounds) && goalsMet;
        }
        if (options.Queue) {
            goalsMet = MeasureLongQueue(options.QueueRounds) && goalsMet;
        }
        return goalsMet ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_gui_bench: %s\n", error.what());
        return 1;
    }
}
