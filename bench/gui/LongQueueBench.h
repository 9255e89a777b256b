#pragma once

namespace quillora::bench {

// The window's process (a QApplication exists): opens the main window as the program does on the
// autosave queue already written, uploads it with actUpload and runs the Qt event loop until the run
// has ended. Prints the run's seconds, the processor seconds of its main thread and the longest time
// the main thread left a 10 ms timer waiting. Returns the exit code.
int RunWindowLongQueue();

// A run over a long queue of uploaded rows and one new row, from the window and with quillora-cli,
// beside the same run over the new row alone; `rounds` rounds taking turns, each side in a fresh
// process. Prints the medians, the extra time the finished rows cost and the goals; false when a goal
// is missed.
bool MeasureLongQueue(int rounds);

} // namespace quillora::bench
