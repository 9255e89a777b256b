#pragma once

namespace quillora::bench {

// The window's process (a QApplication exists): the program's start until the autosave queue of `rows`
// rows is in the window and drawn, then on until every row shows its duration. Prints the seconds to
// the drawn queue, the seconds to the last duration (both from the start) and the processor seconds to
// the drawn queue. Returns the exit code.
int RunDurationStartup(int rows);

// Start-up with an autosave queue of 1,000 real videos, whose durations are probed in the background,
// against the same queue of files that are not there, which leaves nothing to probe; each in a fresh
// process, taking turns, `rounds` rounds. Prints the medians, the ratio and the probe rates (in the
// window, and of the probe alone on this thread).
void MeasureDurationProbing(int rounds);

} // namespace quillora::bench
