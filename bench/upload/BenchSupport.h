#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

// "10M", "1G", "512K" (binary multiples) or a plain number of bytes; throws std::invalid_argument.
std::uint64_t ParseSize(const std::string& text);
// "10 MiB", "1 GiB", "1.5 GiB".
std::string SizeText(std::uint64_t bytes);

// VmHWM of /proc/self/status: the most memory this process has held, in KiB.
long PeakMemoryKiB();

// The first executable of that name in PATH; throws std::runtime_error when there is none.
std::string FindInPath(const std::string& name);

// The size of the one video the demo website stored in `storage`, which is then deleted to make room
// for the next upload; throws std::runtime_error when none is there.
std::uint64_t TakeStoredVideo(const std::filesystem::path& storage);

double Median(std::vector<double> values);
double Maximum(const std::vector<double>& values);
double Minimum(const std::vector<double>& values);

} // namespace quillora::bench
