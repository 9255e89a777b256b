/*
 * Terminal input and output for the command-line program: terminal tests, password and yes/no
 * prompts, the terminal's width, wrapping and shortening of text by columns, and the upload
 * progress line on standard error. Columns counts UTF-8 characters by skipping continuation bytes,
 * and WrappedText, Shortened, RightAligned and ProgressLineText all measure with it. The --quiet
 * setting is one variable read by Chatter and TProgressLine. Ctrl-C and SIGTERM are blocked and
 * waited for in a thread of their own, which tells the registered TInterruptWatcher or else ends
 * the program as the signal would.
 */
#include "cli/uConsole.h"

#include "common/uFormat.h"
#include "common/uMainThread.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quillora::cli {

bool StdErrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool StdOutIsTerminal() {
    return ::isatty(STDOUT_FILENO) == 1;
}

bool StdInIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

// Echo is off only while the one line is read, and the saved settings are put back right after;
// TCSAFLUSH also drops input typed before the prompt. With echo off the user's Enter shows no
// newline, so one is written to standard error. A carriage return left by a CR LF line end is
// dropped.
std::string ReadSecretLine(const std::string& prompt) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        ::tcgetattr(STDIN_FILENO, &saved);
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << '\n';
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

bool AskYesNoOnTerminal(const std::string& question) {
    std::cerr << question << " [y/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Only an exact "y", "Y" or "yes" is Yes; anything else, an empty line or end of input
    // included, is No.
    return answer == "y" || answer == "Y" || answer == "yes";
}

std::size_t TerminalWidth() {
    // Standard error is asked first, so a redirected standard output leaves the width of help and
    // progress lines as it is; a reported width of 0 counts as not known.
    for (const int descriptor : {STDERR_FILENO, STDOUT_FILENO}) {
        winsize size{};
        if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
            return size.ws_col;
        }
    }
    return 80;
}

namespace {

// Set by SetQuiet; Chatter reads it on each call, TProgressLine once, when it is constructed.
bool gQuiet = false;

// Columns a UTF-8 text takes: one per character (no wide characters are assumed).
std::size_t Columns(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character and are not counted: "—" is three bytes and
    // one column.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::string RightAligned(const std::string& text, std::size_t columns) {
    const std::size_t taken = Columns(text);
    // Text already as wide as `columns`, or wider, comes back unchanged.
    return std::string(taken < columns ? columns - taken : 0, ' ') + text;
}

namespace {

// Where a broken line goes on: after the first gap of two blanks or more behind the line's first word
// ("  --rows N   only these rows"), after "Usage: ", under a paragraph's own text, or four columns
// further in than a line of a list ("  add FILE...").
std::size_t HangingIndent(const std::string& line, std::size_t room) {
    // For a line of blanks only, find_first_not_of gives npos and the indent becomes the line's
    // length. Example: "  --rows N   only these rows" has indent 2, its first double blank at 10
    // and text at 13, so broken parts go on in column 13. An indent of 1 to 3 gets four more; a
    // hanging indent over two thirds of the room falls back to the smaller of the line's own
    // indent and half the room.
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::size_t gap = line.find("  ", indent);
    const std::size_t text = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
    std::size_t hanging = indent == 0 || indent >= 4 ? indent : indent + 4;
    if (text != std::string::npos) {
        hanging = Columns(line.substr(0, text));
    } else if (line.starts_with("Usage: ")) {
        hanging = 7;
    }
    return hanging <= room * 2 / 3 ? hanging : std::min(indent, room / 2);
}

void AppendWrappedLine(std::string& out, const std::string& line, std::size_t room) {
    const std::string indent(HangingIndent(line, room), ' ');
    std::string rest = line;
    bool first = true;
    // Each pass writes the part before the chosen blank without its trailing blanks, and the next
    // rest starts with the hanging indent before the next word.
    while (Columns(rest) > room) {
        // The last blank outside brackets ("[--tags K]" stays together) that leaves the part before it
        // within the room, after the indent.
        std::size_t cut = std::string::npos;
        // On the first pass the search starts after the line's own leading blanks, later after the
        // hanging indent, so a cut never falls inside an indent.
        const std::size_t least = first ? rest.find_first_not_of(' ') : indent.size();
        for (std::size_t at = rest.find(' ', least);
             at != std::string::npos && Columns(rest.substr(0, at)) <= room; at = rest.find(' ', at + 1)) {
            // Brackets are counted from the start of rest, so a blank is a cut only when every "["
            // before it is closed.
            const auto opened = std::count(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at), '[');
            const auto closed = std::count(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(at), ']');
            if (opened <= closed) {
                cut = at;
            }
        }
        if (cut == std::string::npos) {
            // When no blank fits, the first blank after the indent is the cut, so an overlong word
            // makes a line wider than room; with no blank at all the rest is written whole.
            cut = rest.find(' ', least); // a word wider than the line stays whole
            if (cut == std::string::npos) {
                break;
            }
        }
        const std::size_t end = rest.find_last_not_of(' ', cut);
        out += rest.substr(0, end == std::string::npos ? 0 : end + 1) + '\n';
        const std::size_t next = rest.find_first_not_of(' ', cut);
        // A remainder of blanks only ends the line there.
        rest = next == std::string::npos ? std::string() : indent + rest.substr(next);
        first = false;
    }
    out += rest;
}

} // namespace

std::string ShellWord(const std::string& text) {
    // An empty text is not plain and becomes ''. Each single quote inside is written as '\''
    // (close, escaped quote, reopen), which a POSIX shell joins into one word: it's becomes
    // 'it'\''s'.
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
               std::string_view("-_./:@%+=,").find(c) != std::string_view::npos;
    });
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string WrappedText(const std::string& text, std::size_t width) {
    // Widths below 21 count as 21, so there is always a room of at least 20 columns, one less than
    // the width.
    const std::size_t room = std::max<std::size_t>(width, 21) - 1;
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        AppendWrappedLine(out, text.substr(start, end - start), room);
        // Newlines between lines are kept, and a trailing newline survives because the loop stops
        // at the text's end: "a\n" gives "a\n".
        if (end < text.size()) {
            out += '\n';
        }
        start = end + 1;
    }
    return out;
}

std::string Shortened(const std::string& text, std::size_t columns) {
    // Text that fits is returned whole.
    if (Columns(text) <= columns) {
        return text;
    }
    if (columns < 3) {
        return std::string(columns, '.');
    }
    std::size_t kept = 0;
    std::size_t end = 0;
    // The loop steps one whole UTF-8 character at a time and keeps columns - 3 of them before
    // "...": "clip-final.mp4" cut to 8 columns keeps "clip-" and gives "clip-...".
    while (end < text.size()) {
        std::size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        if (kept + 1 > columns - 3) {
            break;
        }
        ++kept;
        end = next;
    }
    return text.substr(0, end) + "...";
}

namespace {

// Both counts in the unit of the larger: "12.3/27.0 MiB".
std::string BytesDoneText(std::int64_t done, std::int64_t total) {
    // The unit is the text of ByteCountText(total) from its blank on; done is divided by that
    // unit's power of 1024, with no decimal for KiB, one for MiB and two otherwise.
    const std::string totalText = ByteCountText(total);
    const std::string unit = totalText.substr(totalText.find(' '));
    const double divisor = unit == " KiB" ? 1024.0 : unit == " MiB" ? 1048576.0 : 1073741824.0;
    char text[48];
    const char* format = unit == " KiB" ? "%.0f" : unit == " MiB" ? "%.1f" : "%.2f";
    std::snprintf(text, sizeof text, format, static_cast<double>(done) / divisor);
    return text + ("/" + totalText);
}

} // namespace

// Whether to draw and whether escapes work are fixed at construction; a later SetQuiet does not
// change a line already made.
TProgressLine::TProgressLine() : FShown(StdErrIsTerminal() && !gQuiet), FEscapes(TerminalTakesEscapes()) {}

// Without escapes the rest of a longer line before is written over with blanks.
void TProgressLine::Draw(const TProgressFigures& figures) {
    if (FShown) {
        const std::string line = ProgressLineText(figures, TerminalWidth());
        const std::size_t columns = Columns(line);
        // The carriage return sends the cursor back so the new line is drawn over the old one.
        std::cerr << "\r" << line
                  << (FEscapes ? "\x1b[K"
                               : std::string(FDrawnColumns > columns ? FDrawnColumns - columns : 0, ' '))
                  << std::flush;
        // At least 1 once drawn, so Clear knows something is on screen even after an empty line.
        FDrawnColumns = std::max<std::size_t>(columns, 1);
    }
}

void TProgressLine::Clear() {
    // Nothing drawn means nothing to clear, so Clear may be called whether the line is shown or
    // not.
    if (FDrawnColumns > 0) {
        std::cerr << (FEscapes ? "\r\x1b[K" : "\r" + std::string(FDrawnColumns, ' ') + "\r") << std::flush;
        FDrawnColumns = 0;
    }
}

void SetQuiet(bool quiet) {
    gQuiet = quiet;
}

std::ostream& Chatter() {
    // A stream without a buffer has its badbit set, so everything written to it is dropped.
    static std::ostream nowhere(nullptr);
    return gQuiet ? nowhere : std::cerr;
}

bool TerminalTakesEscapes() {
    const char* term = std::getenv("TERM");
    // With TERM unset escapes are taken as working; only exactly "dumb" turns them off.
    return term == nullptr || std::string_view(term) != "dumb";
}

bool ColoursOnStdOut() {
    const char* noColour = std::getenv("NO_COLOR");
    // An empty NO_COLOR counts as not set.
    return ::isatty(STDOUT_FILENO) == 1 && TerminalTakesEscapes() &&
           (noColour == nullptr || *noColour == '\0');
}

std::string Coloured(const std::string& text, const char* colour) {
    return ColoursOnStdOut() ? std::string("\x1b[") + colour + "m" + text + "\x1b[0m" : text;
}

std::string ProgressLineText(const TProgressFigures& figures, std::size_t width) {
    constexpr std::size_t kLeastBar = 10;
    constexpr std::size_t kMostBar = 30;
    constexpr std::size_t kLeastName = 12;
    // One column is kept free; percent is capped at 100 and is 0 while the total is not known.
    const std::size_t room = width > 1 ? width - 1 : 0;
    const int percent =
        figures.Total > 0 ? static_cast<int>(std::min<std::int64_t>(100, figures.Done * 100 / figures.Total))
                          : 0;
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3d%%", percent);
    const std::string counter =
        "[" + std::to_string(figures.Number) + "/" + std::to_string(figures.Count) + "]";

    // Least needed last.
    std::vector<std::string> extras;
    if (figures.Total > 0) {
        extras.push_back(BytesDoneText(figures.Done, figures.Total));
    }
    if (figures.Count > 1) {
        extras.push_back("all " + std::to_string(figures.TotalPercent) + "%" +
                         (figures.RunSecondsLeft ? ", " + ClockText(*figures.RunSecondsLeft) + " left" : ""));
    }
    if (figures.SecondsLeft) {
        extras.push_back("file " + ClockText(*figures.SecondsLeft) + " left");
    }
    if (figures.BytesPerSecond > 0) {
        extras.push_back(ByteCountText(static_cast<std::int64_t>(figures.BytesPerSecond)) + "/s");
    }
    const auto extrasColumns = [&] {
        std::size_t columns = 0;
        for (const auto& extra : extras) {
            columns += 2 + Columns(extra);
        }
        return columns;
    };
    // The counter, a blank, the name, " [bar] " or a blank, the percentage, the extras.
    const auto fixedColumns = [&](bool bar) {
        // Each extra costs its two leading blanks; a bar adds " [" and "] " to its least 10
        // columns, no bar just the blank before the percentage.
        return Columns(counter) + 1 + (bar ? 4 + kLeastBar : 1) + Columns(percentText) + extrasColumns();
    };
    const std::size_t nameWanted = Columns(figures.Name);
    const std::size_t nameLeast = std::min(nameWanted, kLeastName);
    // Extras go from the back, the speed first and the bytes last, until the line fits with a
    // 10-column bar and the name at its least (12 columns, or its full width when shorter); if it
    // still does not fit, the bar goes too.
    while (!extras.empty() && fixedColumns(true) + nameLeast > room) {
        extras.pop_back();
    }
    const bool bar = fixedColumns(true) + nameLeast <= room;
    const std::size_t fixed = fixedColumns(bar);
    const std::size_t nameRoom = room > fixed ? room - fixed : 0;
    const std::string name = Shortened(figures.Name, std::min(nameWanted, nameRoom));

    std::string line = counter + " " + name;
    if (bar) {
        // The bar grows into what the name leaves, up to 30 columns: room 79, fixed 40 and a name
        // of 20 give min(30, 79 - 40 - 20 + 10) = 29.
        const std::size_t barWidth = std::min(kMostBar, room - fixed - Columns(name) + kLeastBar);
        // Rounds down: 45% of 29 columns is 13 '#'.
        const auto filled = static_cast<std::size_t>(percent) * barWidth / 100;
        line += " [" + std::string(filled, '#') + std::string(barWidth - filled, '-') + "] ";
    } else {
        line += " ";
    }
    line += percentText;
    for (const auto& extra : extras) {
        line += "  " + extra;
    }
    // Cuts whatever is still wider than room, as when the counter and the percentage alone fill
    // it.
    return Shortened(line, room);
}

namespace {

sigset_t InterruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

// The watcher that the signals' thread tells; the lock keeps it alive while it is told.
std::mutex gWatcherMutex;
TInterruptWatcher* gWatcher = nullptr;

bool InterruptWatcher() {
    // Interrupt runs with the lock held, so a watcher being destroyed waits in its destructor
    // until the call ends; false means no watcher is registered and the signal ends the program.
    const std::lock_guard lock(gWatcherMutex);
    if (gWatcher == nullptr) {
        return false;
    }
    gWatcher->Interrupt();
    return true;
}

// The signal's own action, ending the program, as if it had never been blocked.
void EndAsTheSignalWould(int signal) {
    // The default action is restored before the signal is unblocked, so the raised signal ends the
    // program instead of coming back to sigwait.
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
}

} // namespace

// The signals are blocked in every thread and taken by one thread with sigwait, so no signal handler
// has to be careful about what it may call.
void WatchInterruptSignals() {
    static std::once_flag once;
    // std::call_once makes later calls return without blocking again or starting a second thread.
    // The thread starts after the signals are blocked, so it inherits the mask, as sigwait needs;
    // it runs for the rest of the program, and a failed sigwait just waits again.
    std::call_once(once, [] {
        const sigset_t signals = InterruptSignals();
        ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
        std::thread([signals] {
            for (;;) {
                int received = 0;
                if (::sigwait(&signals, &received) == 0 && !InterruptWatcher()) {
                    EndAsTheSignalWould(received);
                }
            }
        }).detach();
    });
}

TInterruptWatcher::TInterruptWatcher(TMainThread& mainThread) : FMainThread(mainThread) {
    // The signals are blocked before the watcher makes itself the one the signals' thread tells.
    WatchInterruptSignals();
    const std::lock_guard lock(gWatcherMutex);
    gWatcher = this;
}

TInterruptWatcher::~TInterruptWatcher() {
    // Once the lock is taken here the signals' thread can no longer reach this object, and a later
    // signal ends the program.
    const std::lock_guard lock(gWatcherMutex);
    gWatcher = nullptr;
}

void TInterruptWatcher::Interrupt() {
    // The flag is set before the empty task is posted, so the main thread, woken by that task,
    // finds it set.
    FInterrupted.store(true);
    FMainThread.Post([] {});
}

void TInterruptWatcher::Wait(TMainThreadQueue& mainThread, const std::function<bool()>& done,
                             const std::function<void()>& onInterrupt) const {
    bool interruptHandled = false;
    // Each round runs the queue for up to an hour and the loop goes on while ProcessUntil returns
    // false; the predicate calls onInterrupt at most once and then keeps waiting for `done`.
    while (!mainThread.ProcessUntil(
        [&] {
            if (Interrupted() && !interruptHandled) {
                interruptHandled = true;
                onInterrupt();
            }
            return done();
        },
        std::chrono::hours(1))) {
    }
}

} // namespace quillora::cli
