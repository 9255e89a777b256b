/*
 * Turns SIGTERM, SIGHUP and SIGINT into single bytes on a pipe. The constructor opens the pipe,
 * keeps its write end in a file-level variable the handler can reach, and installs one handler for
 * all three signals, saving each earlier action at the same index. The destructor puts those
 * actions back and clears the write end. Take then reads one byte per signal.
 */
#include "common/uEndSignals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace quillora {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// -1 means no object is alive. The constructor refuses to run otherwise, and the destructor resets
// it.
int gWriteEnd = -1;
struct sigaction gPrevious[std::size(kEndSignals)];

extern "C" void NoteEndSignal(int signal) {
    // Only async-signal-safe calls: one byte into the pipe, errno as it was.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &number, 1);
    errno = savedErrno;
}

} // namespace

TEndSignals::TEndSignals() {
    if (gWriteEnd >= 0) {
        throw std::logic_error("the end signals are handled already");
    }
    int ends[2];
    // Non-blocking, so a handler never stalls on a full pipe, and Take returns none once the pipe
    // is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error(std::string("cannot make a pipe for the end signals: ") +
                                 std::strerror(errno));
    }
    FReadEnd = ends[0];
    gWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = NoteEndSignal;
    action.sa_flags = SA_RESTART;
    // Every other signal is blocked while the handler runs.
    sigfillset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        ::sigaction(kEndSignals[i], &action, &gPrevious[i]);
    }
}

TEndSignals::~TEndSignals() {
    for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
        ::sigaction(kEndSignals[i], &gPrevious[i], nullptr);
    }
    ::close(gWriteEnd);
    ::close(FReadEnd);
    gWriteEnd = -1;
}

std::optional<int> TEndSignals::Take() {
    unsigned char number = 0;
    if (::read(FReadEnd, &number, 1) != 1) {
        return std::nullopt;
    }
    return number;
}

} // namespace quillora
