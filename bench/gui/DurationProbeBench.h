#pragma once

namespace quillora::bench {

// The window's process (a QApplication exists): the program's start until the autosave queue of `rows`
// rows is in the window and drawn, then, with `probing`, on until every row shows its duration; without
// it the Duration column is hidden and nothing is probed. Prints the seconds to the drawn queue, the
// seconds to the last duration (both from the start; the first again without probing) and the processor
// seconds to the drawn queue. Returns the exit code.
int RunDurationStartup(int rows, bool probing);

// Start-up with an autosave queue of 1,000 real videos, whose durations are probed in the background,
// against the same queue with the Duration column hidden, which probes nothing; each in a fresh process,
// taking turns, `rounds` rounds. Prints the medians, the ratio and the probe rates (in the window, and of
// the probe alone on this thread). Returns whether the queue was drawn within 1.1 times the time
// without probing.
bool MeasureDurationProbing(int rounds);

} // namespace quillora::bench
