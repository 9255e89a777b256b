#pragma once

#include <cstdint>
#include <filesystem>

namespace quillora::bench {

// The window's process (a QApplication exists): opens the main window as the program does, queues `file`
// for the demo website, uploads it with actUpload and runs the Qt event loop until the run has ended.
// Prints the run's seconds, the processor seconds of the process and of its main thread during the run,
// and the main thread's wake-ups, queued calls and events during the run. Returns the exit code.
int RunWindowUpload(const std::filesystem::path& file);

// `rounds` uploads of a test file of `size` bytes from the window and with quillora-cli, taking turns,
// each in a fresh process; prints the medians and the ratios. Returns whether the goals were met.
bool MeasureWindowUpload(std::uint64_t size, int rounds);

} // namespace quillora::bench
