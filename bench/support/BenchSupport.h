#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace quillora::bench {

// Blocks SIGINT, SIGTERM and SIGHUP in this thread and in every thread started after it, and waits for
// them on a thread of its own: on one, the folders registered with RemoveOnSignal are removed and the
// program ends. The websites and uploads it started end with it by their parent-death signal. Called
// first thing in main, before any other thread exists.
void StartSignalCleanup();
void RemoveOnSignal(const std::filesystem::path& folder);

// A file of `size` bytes of pseudo-random data (no holes, nothing to compress), flushed to the disk.
void WriteTestFile(const std::filesystem::path& path, std::uint64_t size);

// A command line the benchmark does not understand; main prints it with the usage.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of `option` as a positive number; throws TUsageError otherwise.
int PositiveNumber(const std::string& option, const std::string& text);

// "10M", "1G", "512K" (binary multiples) or a plain number of bytes; throws std::invalid_argument.
std::uint64_t ParseSize(const std::string& text);
// "10 MiB", "1 GiB", "1.5 GiB".
std::string SizeText(std::uint64_t bytes);

// VmHWM of /proc/self/status: the most memory this process has held, in KiB.
long PeakMemoryKiB();

// User plus system processor time of a getrusage or wait4 figure, in seconds.
double ProcessorSeconds(const rusage& usage);
// This process's, all its threads together.
double ProcessorSecondsOfThisProcess();
// The calling thread's alone.
double ProcessorSecondsOfThisThread();

// The first executable of that name in PATH; throws std::runtime_error when there is none.
std::string FindInPath(const std::string& name);

// The size of the one video the demo website stored in `storage`, which is then deleted to make room
// for the next upload; throws std::runtime_error when none is there.
std::uint64_t TakeStoredVideo(const std::filesystem::path& storage);

// Throws std::runtime_error unless `folder` has room for a test file of `size`, the website's copy of
// it and some to spare.
void CheckRoom(const std::filesystem::path& folder, std::uint64_t size);

// Takes the one video the demo website stored in `storage` (TakeStoredVideo) and throws unless it has
// `size` bytes; `uploader` names who sent it.
void CheckStored(const std::filesystem::path& storage, std::uint64_t size, const std::string& uploader);

double Median(std::vector<double> values);
double Maximum(const std::vector<double>& values);
double Minimum(const std::vector<double>& values);

// Prints "  WHAT: VALUE (goal <= GOAL) met" or "... MISSED" and returns whether the goal was met.
bool CheckAtMost(const std::string& what, double value, double goal);

} // namespace quillora::bench
