/*
 * Shared helpers for the benchmark programs: cleanup on a signal, a test file that can be
 * reproduced, option parsing, size text, processor and memory figures, program lookup, checks on
 * what the demo website stored, and small statistics. StartSignalCleanup blocks SIGINT, SIGTERM
 * and SIGHUP and starts a thread that waits for them. When a signal comes, that thread removes
 * every folder passed to RemoveOnSignal and exits. The one TSignalCleanup object, guarded by its
 * mutex, is the only state these calls share. StartSignalCleanup must run before the program
 * starts other threads, and folders registered without it are never removed on a signal.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace quillora::bench {
namespace fs = std::filesystem;

namespace {

// Mutex guards Folders between RemoveOnSignal and the waiting thread; Signals holds the set that
// is blocked and waited for.
struct TSignalCleanup {
    std::mutex Mutex;
    std::vector<fs::path> Folders;
    sigset_t Signals{};
};

// Never destroyed: the waiting thread may still need it while the program ends.
TSignalCleanup& SignalCleanup() {
    static TSignalCleanup* cleanup = new TSignalCleanup;
    return *cleanup;
}

// Deleter for unique_ptr, so the file is closed on every way out of WriteTestFile, throws
// included.
struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Each call moves `state` on by a fixed step and scrambles the result with shifts and
// multiplications; the same starting state always yields the same sequence.
std::uint64_t SplitMix64(std::uint64_t& state) {
    std::uint64_t value = (state += 0x9E3779B97F4A7C15ull);
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

} // namespace

void StartSignalCleanup() {
    TSignalCleanup& cleanup = SignalCleanup();
    sigemptyset(&cleanup.Signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&cleanup.Signals, signal);
    }
    // The mask is per thread and is inherited by threads created afterwards, including the waiter
    // below.
    pthread_sigmask(SIG_BLOCK, &cleanup.Signals, nullptr);
    std::thread([&cleanup] {
        int received = 0;
        sigwait(&cleanup.Signals, &received);
        // The lock is never released, because _exit follows, so a folder being registered at that
        // moment is either already in the list or its registration waits for good.
        std::lock_guard lock(cleanup.Mutex);
        for (const fs::path& folder : cleanup.Folders) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        std::fprintf(stderr, "\nInterrupted; the test files are removed.\n");
        ::_exit(128 + received);
    }).detach();
}

void RemoveOnSignal(const fs::path& folder) {
    TSignalCleanup& cleanup = SignalCleanup();
    std::lock_guard lock(cleanup.Mutex);
    cleanup.Folders.push_back(folder);
}

void WriteTestFile(const fs::path& path, std::uint64_t size) {
    // 131,072 words of 8 bytes: 1 MiB per block.
    constexpr std::size_t kBlockWords = 128 * 1024; // 1 MiB
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        throw std::runtime_error("cannot create " + path.string());
    }
    std::vector<std::uint64_t> block(kBlockWords);
    // Seeded with the size, so files of the same size have the same content in every run.
    std::uint64_t state = size;
    for (std::uint64_t written = 0; written < size;) {
        for (std::uint64_t& word : block) {
            word = SplitMix64(state);
        }
        // The last block may be partial: for 1.5 MiB the second write is 512 KiB.
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(kBlockWords * sizeof(std::uint64_t), size - written));
        if (std::fwrite(block.data(), 1, count, file.get()) != count) {
            throw std::runtime_error("cannot write " + path.string() + " (is the disk full?)");
        }
        written += count;
    }
    // On the disk before the first upload, so that its write-back does not slow one of them down.
    if (std::fflush(file.get()) != 0 || ::fsync(::fileno(file.get())) != 0) {
        throw std::runtime_error("cannot write " + path.string() + " (is the disk full?)");
    }
}

int PositiveNumber(const std::string& option, const std::string& text) {
    try {
        std::size_t end = 0;
        const int value = std::stoi(text, &end);
        // The whole text must be the number: "3x", "0" and "-1" fail, and stoi's range errors are
        // caught and end in the same usage error.
        if (end == text.size() && value > 0) {
            return value;
        }
    } catch (const std::exception&) {
    }
    throw TUsageError(option + " needs a positive number, not \"" + text + "\"");
}

std::uint64_t ParseSize(const std::string& text) {
    std::size_t end = 0;
    // Units are binary and case-sensitive: "10M" is 10 × 2^20 = 10,485,760, while "10m", "10MB"
    // and "0" are rejected.
    const unsigned long long number = std::stoull(text, &end);
    const std::string unit = text.substr(end);
    const std::uint64_t factor = unit.empty()  ? 1
                                 : unit == "K" ? 1ull << 10
                                 : unit == "M" ? 1ull << 20
                                 : unit == "G" ? 1ull << 30
                                               : 0;
    if (factor == 0 || number == 0) {
        throw std::invalid_argument("not a size: \"" + text + "\" (examples: 10M, 1G)");
    }
    return number * factor;
}

std::string SizeText(std::uint64_t bytes) {
    const char* units[] = {"bytes", "KiB", "MiB", "GiB"};
    auto value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Divides by 1024 until the value is under 1024 or the unit is GiB: 1,572,864 gives "1.5 MiB"
    // and 2^30 gives "1 GiB".
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    const bool whole = value == std::floor(value);
    std::snprintf(text, sizeof text, whole ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

long PeakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            // VmHWM is the process's peak resident size in kB; stol skips the spaces and stops at
            // " kB".
            return std::stol(line.substr(6));
        }
    }
    throw std::runtime_error("/proc/self/status has no VmHWM line");
}

double ProcessorSeconds(const rusage& usage) {
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    // User plus system time.
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ProcessorSecondsOfThisProcess() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return ProcessorSeconds(usage);
}

double ProcessorSecondsOfThisThread() {
    // RUSAGE_THREAD is Linux-only and covers the calling thread alone.
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return ProcessorSeconds(usage);
}

std::string FindInPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry means the current folder; the first executable match wins.
        const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    throw std::runtime_error(name + " is not installed (not found in PATH)");
}

std::uint64_t TakeStoredVideo(const fs::path& storage) {
    for (const auto& entry : fs::directory_iterator(storage)) {
        // Uploads in progress are kept under names starting with "."; a stored video is named by its id.
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.') {
            // The first such file found is the one taken; directory order is unspecified, so which
            // file is taken is arbitrary when several are there.
            const std::uint64_t size = entry.file_size();
            fs::remove(entry.path());
            return size;
        }
    }
    throw std::runtime_error("the demo website stored no video in " + storage.string());
}

void CheckRoom(const fs::path& folder, std::uint64_t size) {
    const std::uint64_t available = fs::space(folder).available;
    // Room for the file, the website's copy and 256 MiB more: a 1 GiB test needs 2.25 GiB.
    if (available < 2 * size + (256ull << 20)) {
        throw std::runtime_error(folder.string() + " has " + SizeText(available) +
                                 " free, too little for a " + SizeText(size) +
                                 " test file and its uploaded copy");
    }
}

void CheckStored(const fs::path& storage, std::uint64_t size, const std::string& uploader) {
    // The stored video is removed whether or not its size matches.
    const std::uint64_t stored = TakeStoredVideo(storage);
    if (stored != size) {
        throw std::runtime_error("the website stored " + std::to_string(stored) + " bytes of " + uploader +
                                 "'s upload of " + std::to_string(size));
    }
}

// Taken by value, so sorting leaves the caller's vector as it was; {1, 2, 3, 4} gives 2.5 and an
// empty vector gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double Maximum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double Minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

bool CheckAtMost(const std::string& what, double value, double goal) {
    const bool met = value <= goal;
    std::printf("  %s: %.3f (goal <= %.3g) %s\n", what.c_str(), value, goal, met ? "met" : "MISSED");
    // Flushed so that each result appears at once, even when standard output is a pipe.
    std::fflush(stdout);
    return met;
}

} // namespace quillora::bench
