#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace quillora {
class TMainThread;
class TMainThreadQueue;
} // namespace quillora

namespace quillora::cli {

// True when standard error is a terminal, where progress lines are drawn in place.
bool StdErrIsTerminal();
bool StdOutIsTerminal();
bool StdInIsTerminal();

// The terminal's width in columns (of standard error, or else of standard output), asked afresh each time
// (the window may have been resized); 80 when it does not say.
std::size_t TerminalWidth();

// What the program tells along the way (statuses, questions' context) goes to standard error, and
// nowhere with --quiet; results go to standard output.
void SetQuiet(bool quiet);
std::ostream& Chatter();

// Escape codes (colours, a line redrawn in place) are written to terminals other than TERM=dumb.
bool TerminalTakesEscapes();
// Colours for statuses on standard output, when it is a terminal that takes escapes and NO_COLOR is not
// set.
bool ColoursOnStdOut();
// `text` in the terminal colour (an ANSI SGR number, "32" green) when colours are on.
std::string Coloured(const std::string& text, const char* colour);

// One line read from standard input without echo when it is a terminal (a password); none at end of input.
std::string ReadSecretLine(const std::string& prompt);

// A yes/no question on the terminal; anything but y or yes is No.
bool AskYesNoOnTerminal(const std::string& question);

// The figures of the progress line of an upload.
struct TProgressFigures {
    int Number = 0; // this upload's place among the run's uploads, from 1
    int Count = 0;  // the run's uploads
    std::string Name;
    std::int64_t Done = 0; // bytes sent of the file's upload
    std::int64_t Total = 0;
    double BytesPerSecond = 0; // 0: not known yet
    std::optional<double> SecondsLeft;
    int TotalPercent = 0; // of the whole run
    std::optional<double> RunSecondsLeft;
};

// The progress line, at most `width` - 1 columns so that it never wraps: "[1/2] DemoTube: clip.mp4
// [####    ]  45%  12.3/27.0 MiB  all 23%, 4:10 left  file 0:12 left  1.2 MiB/s". What does not fit is left
// out, least needed first (speed, time left, the run's share, bytes, the bar), and the name is shortened.
std::string ProgressLineText(const TProgressFigures& figures, std::size_t width);

// The progress line drawn in place on standard error, when that is a terminal and --quiet is off.
class TProgressLine {
public:
    TProgressLine();
    // Draws the line anew at the terminal's present width.
    void Draw(const TProgressFigures& figures);
    // Removes the line, so that other text can be written where it was.
    void Clear();

private:
    const bool FShown;
    const bool FEscapes;
    std::size_t FDrawnColumns = 0; // 0: nothing drawn
};

// The text with blanks before it to fill `columns` columns ("—" takes one column and three bytes).
std::string RightAligned(const std::string& text, std::size_t columns);

// Every line of the text that is wider than `width` - 1 columns broken at blanks; a broken line goes on
// below the text after its first wide gap ("  --rows N   only these rows") or else four columns in.
// A word wider than the line stays whole.
std::string WrappedText(const std::string& text, std::size_t width);

// The text as one word that a shell reads back as it is, for hints that are pasted: in single quotes
// when it holds anything but letters, digits and -_./:@%+=, ("Demo Tube" becomes 'Demo Tube').
std::string ShellWord(const std::string& text);

// The text cut to `columns` columns, with "..." at its end when it was cut.
std::string Shortened(const std::string& text, std::size_t columns);

// Blocks Ctrl-C and SIGTERM in the calling thread, and so in every thread started after it, and takes
// them in a thread of their own: while a TInterruptWatcher lives it is told, otherwise the signal ends
// the program as it would have. Called first thing in main; later calls do nothing.
void WatchInterruptSignals();

// Ctrl-C and SIGTERM, turned from signals into a flag, with an empty task posted to the main thread so
// that a wait on its queue wakes up and looks. While it lives, the two signals do not end the program.
class TInterruptWatcher {
public:
    explicit TInterruptWatcher(TMainThread& mainThread);
    ~TInterruptWatcher();
    TInterruptWatcher(const TInterruptWatcher&) = delete;
    TInterruptWatcher& operator=(const TInterruptWatcher&) = delete;

    bool Interrupted() const { return FInterrupted.load(); }
    // Called by the signals' thread.
    void Interrupt();

    // Runs the main thread's queue until `done` holds; the first interrupt calls `onInterrupt` (Abort,
    // Cancel) and the wait goes on until the work has stopped.
    void Wait(TMainThreadQueue& mainThread, const std::function<bool()>& done,
              const std::function<void()>& onInterrupt) const;

private:
    TMainThread& FMainThread;
    std::atomic<bool> FInterrupted{false};
};

} // namespace quillora::cli
