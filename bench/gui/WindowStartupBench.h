#pragma once

#include <functional>

namespace quillora {
class TQuilloraMainForm;
}

namespace quillora::bench {

// The program's start as the desktop program does it (a QApplication exists), until the autosave queue
// of `rows` rows is in the window and drawn; then `whenDrawn` is given the window, the seconds since the
// start and the processor seconds of the process over them. Without `durationsShown` the Duration column
// is hidden from the start, as a user hides it, and no file is probed.
void StartWindowUntilDrawn(
    int rows,
    const std::function<void(TQuilloraMainForm& form, double seconds, double processorSeconds)>& whenDrawn,
    bool durationsShown = true);

// The window's process (a QApplication exists): the program's start as the desktop program does it
// until the autosave queue of `rows` rows is in the window and drawn. Prints the seconds, the processor
// seconds and the peak memory in KiB. Returns the exit code.
int RunWindowStartup(int rows);

// The same catalogue and autosave file loaded without a window. Prints the seconds, the processor seconds,
// the peak memory in KiB and the rows loaded. Returns the exit code.
int RunPlainStartup();

// A program folder with a large catalogue and autosave queue, started `rounds` times with the window
// and without, taking turns, each in a fresh process, the window on an X server of its own; prints the
// medians and the ratios. Returns whether the goal was met.
bool MeasureStartup(int rounds);

} // namespace quillora::bench
