#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillora {

class TMainThread;

// The debug flag: false at start, set once by the "-debug" switch, never cleared by the program.
bool DebugMode();
void SetDebugMode(bool on);

// True when any argument, the program's own path included, is "-debug" in any letter case.
bool HasDebugSwitch(const std::vector<std::string>& arguments);

// Where finished log lines go (the debug window, or standard error for the command line). With a main
// thread given, lines are handed over to it in the order they were produced; without one, the sink is
// called on the producing thread, one line at a time.
using TDebugSink = std::function<void(const std::string& line)>;
void SetDebugSink(TDebugSink sink, TMainThread* mainThread = nullptr);

// Appends "[date time] message" to the log while DebugMode is on; does nothing otherwise.
// Callable from any thread. Registered secrets never reach a line.
void DebugLog(const std::string& message);

// The time stamp of a log line: the short date, a blank and the long time (strftime's "%x %X" in the
// user's LC_TIME locale); the time is left out at exactly midnight.
std::string FormatLogTime(std::chrono::system_clock::time_point when);

// Secrets (stored passwords, the proxy password, a script's password keyword) are replaced by
// "********" in every log line, in every form that decodes to them: as typed, percent-encoded with
// either letter case (also encoded twice, as a body line carries an encoded value), and with "+" or
// "%20" for a blank.
void RegisterSecret(const std::string& secret);
void ForgetSecret(const std::string& secret);
std::string RedactSecrets(std::string text);

} // namespace quillora
