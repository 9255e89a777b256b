// Resumable uploads to the real tus server on 127.0.0.1, each program timed as a whole process:
//   1. quillora-cli sending a file in 8 MiB chunks (the tus example catalogue) against one curl PATCH of
//      the whole file to the same server; goal: within 1.3 times curl's time, with a peak memory of at
//      most 64 MiB;
//   2. quillora-cli killed (SIGKILL) once the server has half the file, then run again; goal: the second
//      run sends at most half the file and one chunk.
// Exits non-zero when a goal is missed.

#include "BenchSupport.h"
#include "CatalogueTrust.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "UploadServerProcess.h"
#include "application/uQueueLock.h"
#include "common/uFileUtils.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// posix_spawn hands the children this environment as it stands at the call, so variables set later
// in the run, such as the ones TQueueSetup sets, reach every program started afterwards.
extern char** environ;

namespace {

using namespace quillora;
using namespace quillora::bench;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

// Printed after any error in the options, under the error's own message.
const char* kUsage = "usage: quillora_resumable_bench [--size SIZE] [--rounds N]\n"
                     "  --size SIZE   the test file (default 1G)\n"
                     "  --rounds N    uploads with each program, median taken (default 3)\n";

// 8 << 20 = 8,388,608 bytes; the resume goal allows this much beyond half the file.
constexpr std::uint64_t kChunk = 8u << 20;
// 64 × 1024 KiB = 64 MiB, in the unit that wait4 reports ru_maxrss in on Linux.
constexpr long kMemoryGoalKiB = 64 * 1024;
// Upper bound for quillora-cli's median time divided by curl's median time.
constexpr double kTimeGoal = 1.3;

// One finished child: wall seconds from just before the spawn until wait4 returns, the child's own
// peak resident size in KiB, and everything it wrote to standard output.
struct TProcessRun {
    double Seconds = 0;
    long PeakKiB = 0;
    std::string Output;
};

// Runs the program to its end with its standard output in `output`; throws unless it exits with 0.
TProcessRun RunProcess(const std::vector<std::string>& arguments) {
    // One file per benchmark process, truncated by each run and removed after it; RunProcess waits
    // for each child before it returns, so no two runs share the file at once.
    const fs::path output = fs::temp_directory_path() / ("quillora-bench-" + std::to_string(::getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only descriptor 1 is redirected; the child's standard error still goes to the benchmark's
    // terminal.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto started = TClock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the first argument must be a path to the program; the
    // clock started before the spawn, so the program's start-up counts in its time.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(spawned));
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    TProcessRun run{std::chrono::duration<double>(TClock::now() - started).count(), usage.ru_maxrss, {}};
    std::ifstream in(output);
    run.Output.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(output);
    // The output is read before this check so that the error carries it; a child ended by a signal
    // counts as failed too.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(arguments[0] + " failed: " + run.Output);
    }
    return run;
}

// An upload created the way a tus client creates one, for curl to send the file to.
std::string CreateTusUpload(const test::TUploadServerProcess& server, std::uint64_t size) {
    // "-D -" writes the response headers to standard output, where RunProcess captures them, and
    // the body is discarded; the POST with Upload-Length asks the tus server to create an empty
    // upload of that size.
    const TProcessRun created = RunProcess({QUILLORA_CURL, "-s", "-D", "-", "-o", "/dev/null", "-X", "POST",
                                            "-H", "Tus-Resumable: 1.0.0", "-H",
                                            "Upload-Length: " + std::to_string(size), server.URL("/files/")});
    std::smatch match;
    // Takes the Location header's value up to the end of its line, leaving out the CR; a header
    // spelled in capitals throughout would not match.
    if (!std::regex_search(created.Output, match, std::regex("[Ll]ocation: *([^\r\n]+)"))) {
        throw std::runtime_error("the tus server created no upload: " + created.Output);
    }
    return match[1];
}

// The POST that creates the upload is its own process, and only the PATCH's run is returned, so
// curl's time leaves out the creation while quillora-cli's time covers its whole process.
TProcessRun CurlPatch(const test::TUploadServerProcess& server, const fs::path& file, std::uint64_t size) {
    const std::string upload = CreateTusUpload(server, size);
    // -T streams the file; an empty "Expect:" spares curl's wait for "100 Continue".
    return RunProcess({QUILLORA_CURL, "-s", "-f", "-o", "/dev/null", "-X", "PATCH", "-H", "Expect:", "-H",
                       "Tus-Resumable: 1.0.0", "-H", "Upload-Offset: 0", "-H",
                       "Content-Type: application/offset+octet-stream", "-T", file.string(), upload});
}

// The whole client process is timed, from start-up through the tus upload driven by the example
// catalogue to its exit.
TProcessRun QuilloraUpload(const test::TUploadServerProcess& server, const fs::path& file) {
    return RunProcess({QUILLORA_CLI, "run-script", "--catalogue", QUILLORA_TUS_EXAMPLE, "--website",
                       "tus server", "--file", file.string(), "--field",
                       "ENDPOINT=" + server.URL("/files/")});
}

// Called after every upload so that the server keeps at most one copy of the file, which is what
// CheckRoom left room for.
void RemoveStoredUploads(const test::TUploadServerProcess& server) {
    for (const auto& stored : server.StoredFiles()) {
        fs::remove(stored);
    }
}

// The bytes the server received in the upload requests after the first `skip` requests.
std::uint64_t UploadedAfter(const test::TUploadServerProcess& server, std::size_t skip) {
    // Requests are counted from the server's start, so callers pass the count taken before the run
    // they want; only PATCH bodies count, so the POST and any other request add nothing.
    const auto requests = server.Requests();
    std::uint64_t bytes = 0;
    for (std::size_t i = skip; i < requests.size(); ++i) {
        if (requests[i].Method == "PATCH") {
            bytes += requests[i].Bytes;
        }
    }
    return bytes;
}

// Each round runs quillora-cli, then curl, so slow drift in the machine affects both programs
// alike.
bool CompareWithCurl(const test::TUploadServerProcess& server, const fs::path& file, std::uint64_t size,
                     int rounds) {
    std::vector<double> quillora;
    std::vector<double> curl;
    long peakKiB = 0;
    for (int round = 0; round < rounds; ++round) {
        const TProcessRun own = QuilloraUpload(server, file);
        quillora.push_back(own.Seconds);
        // Memory is the worst round, not the median.
        peakKiB = std::max(peakKiB, own.PeakKiB);
        RemoveStoredUploads(server);
        curl.push_back(CurlPatch(server, file, size).Seconds);
        RemoveStoredUploads(server);
    }
    // Example: medians of 10.4 s and 8.0 s give 1.30, which still meets the 1.3 goal.
    const double ratio = Median(quillora) / Median(curl);
    std::printf("%s in 8 MiB chunks: quillora-cli %.2f s, one curl PATCH %.2f s (medians of %d), ratio %.2f "
                "(goal <= %.1f)\n",
                SizeText(size).c_str(), Median(quillora), Median(curl), rounds, ratio, kTimeGoal);
    std::printf("peak memory of quillora-cli: %ld KiB (goal <= %ld KiB)\n", peakKiB, kMemoryGoalKiB);
    // Both the time goal and the memory goal must hold.
    return ratio <= kTimeGoal && peakKiB <= kMemoryGoalKiB;
}

// A program folder whose catalogue is the tus example, and a queue with the file for it.
struct TQueueSetup {
    // Members are built in the order declared: the folder first, then the paths taken from it,
    // then the three variables, all before the constructor body starts quillora-cli.
    test::TTempFolder Folder;
    std::string Batch = (Folder.Path() / "queue.xml").string();
    test::TScopedEnv ProgramEnv{"QUILLORA_PROGRAM_FOLDER", (Folder.Path() / "program").string()};
    test::TScopedEnv ConfigEnv{"XDG_CONFIG_HOME", (Folder.Path() / "config").string()};
    test::TScopedEnv DataEnv{"XDG_DATA_HOME", (Folder.Path() / "data").string()};

    TQueueSetup(const test::TUploadServerProcess& server, const fs::path& file) {
        // Writes the language file and the tus catalogue into the program folder; the catalogue's
        // path returned by Write goes straight to SignWithTestKey.
        Folder.Write("program/Lang/English.xml", ReadWholeFile(QUILLORA_ENGLISH));
        test::SignWithTestKey(
            Folder.Write("program/UploadServices.enc", ReadWholeFile(QUILLORA_TUS_EXAMPLE)));
        // Queues the file into the batch file in the temporary folder; RunProcess throws if the
        // add fails.
        RunProcess({QUILLORA_CLI, "add", file.string(), "--website", "tus server", "--field",
                    "ENDPOINT=" + server.URL("/files/"), "--batch", Batch});
    }
};

bool ResumeAfterKill(const test::TUploadServerProcess& server, const fs::path& file, std::uint64_t size) {
    TQueueSetup queue(server, file);
    // The comparison has already made requests to this server, so only requests from here on count
    // toward this test.
    const std::size_t before = server.Requests().size();
    {
        test::TChildProcess run(QUILLORA_CLI, {"upload", "--batch", queue.Batch});
        // With a 1 GiB file the loop waits for 512 MiB of PATCH bodies, checking every 5 ms; a run
        // that stalls ends the benchmark after ten minutes.
        const auto deadline = TClock::now() + std::chrono::minutes(10);
        while (UploadedAfter(server, before) < size / 2) {
            if (TClock::now() > deadline) {
                throw std::runtime_error("the first run did not send half the file in time");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The PID comes from the queue's lock file, and the process named there is the one sent
        // SIGKILL, so it gets no chance to clean up.
        const std::string lock = ReadWholeFile(QueueLockFileName(queue.Batch));
        std::smatch match;
        if (!std::regex_search(lock, match, std::regex("\\(process ([0-9]+)\\)"))) {
            throw std::runtime_error("no process holds the queue: " + lock);
        }
        ::kill(std::stoi(match[1]), SIGKILL);
        run.Stop();
    }
    // Everything the killed run sent, including any bytes past the halfway mark.
    const std::uint64_t first = UploadedAfter(server, before);
    // Count taken before the second run so that only that run's PATCH bodies are summed.
    const std::size_t second = server.Requests().size();
    RunProcess({QUILLORA_CLI, "upload", "--batch", queue.Batch});
    const std::uint64_t resent = UploadedAfter(server, second);
    // For 1 GiB: 512 MiB + 8 MiB = 520 MiB.
    const std::uint64_t goal = size / 2 + kChunk;
    std::printf("killed after %s of %s; the next run sent %s (goal <= %s)\n", SizeText(first).c_str(),
                SizeText(size).c_str(), SizeText(resent).c_str(), SizeText(goal).c_str());
    RemoveStoredUploads(server);
    // The two runs together must also have sent the whole file, e.g. 540 MiB before the kill and
    // 484 MiB afterwards make 1024 MiB.
    return resent <= goal && first + resent >= size;
}

} // namespace

int main(int argc, char** argv) {
    // Called before any other thread starts, so every thread started later inherits the blocked
    // signals and only the waiting thread takes them.
    StartSignalCleanup();
    std::uint64_t size = 1ull << 30;
    int rounds = 3;
    try {
        // Options come in pairs, so a trailing option with no value is rejected before its name is
        // checked.
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc) {
                throw TUsageError(option + " needs a value");
            }
            const std::string value = argv[++i];
            if (option == "--size") {
                size = ParseSize(value);
            } else if (option == "--rounds") {
                rounds = PositiveNumber(option, value);
            } else {
                throw TUsageError("unknown option " + option);
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n%s", error.what(), kUsage);
        // Exit code 2 for wrong options, distinct from 1 for a missed goal or a failure.
        return 2;
    }
    try {
        test::TTempFolder work;
        // On SIGINT, SIGTERM or SIGHUP the folder with the test file is removed before the process
        // exits.
        RemoveOnSignal(work.Path());
        // Checked before writing, so a full disk shows up as a clear message and not as a failed
        // write halfway through.
        CheckRoom(work.Path(), size);
        const fs::path file = work.Path() / "video.mp4";
        WriteTestFile(file, size);
        test::TUploadServerProcess server(test::TUploadServer::Tus);
        // The resume test runs even when the comparison misses its goal, so both results are
        // always printed.
        const bool fast = CompareWithCurl(server, file, size, rounds);
        const bool resumes = ResumeAfterKill(server, file, size);
        std::printf("%s\n", fast && resumes ? "all goals met" : "GOAL MISSED");
        return fast && resumes ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_resumable_bench: %s\n", error.what());
        return 1;
    }
}
