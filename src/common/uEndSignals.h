#pragma once

#include <optional>

namespace quillora {

// The signals by which the system or the user asks a program to end (SIGTERM, SIGHUP, SIGINT), turned
// into bytes on a pipe: the handler only writes the signal's number, and the program's own loop reads
// it and ends the way its window or command would, so nothing is lost. One object at a time; while it
// lives the signals no longer end the process by themselves.
class TEndSignals {
public:
    TEndSignals();
    // Puts back the handlers that were there before.
    ~TEndSignals();
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

    // Readable when a signal has come.
    int Descriptor() const { return FReadEnd; }
    // The next signal that came; none when no more wait.
    std::optional<int> Take();

private:
    int FReadEnd = -1;
};

} // namespace quillora
