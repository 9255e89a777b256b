#include "cli/uConsole.h"

#include "common/uMainThread.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace quillora::cli {

bool StdErrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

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

std::string ProgressBarText(const std::string& label, std::int64_t done, std::int64_t total) {
    constexpr int kWidth = 30;
    const double share =
        total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0.0;
    const int filled = static_cast<int>(share * kWidth);
    char figures[96];
    std::snprintf(figures, sizeof figures, "] %3d%%  %.1f of %.1f MiB", static_cast<int>(share * 100),
                  static_cast<double>(done) / 1048576.0, static_cast<double>(total) / 1048576.0);
    return label + " [" + std::string(filled, '#') + std::string(kWidth - filled, ' ') + figures;
}

namespace {

sigset_t InterruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1); // wakes the watcher when it is no longer needed
    return signals;
}

} // namespace

// The signals are blocked in every thread and taken by one thread with sigwait, so no signal handler
// has to be careful about what it may call.
TInterruptWatcher::TInterruptWatcher(TMainThread& mainThread) {
    const sigset_t signals = InterruptSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    FWatcher = std::thread([this, signals, &mainThread] {
        for (;;) {
            int received = 0;
            ::sigwait(&signals, &received);
            if (FStopping.load()) {
                return;
            }
            if (received == SIGINT || received == SIGTERM) {
                FInterrupted.store(true);
                mainThread.Post([] {});
            }
        }
    });
}

void TInterruptWatcher::Wait(TMainThreadQueue& mainThread, const std::function<bool()>& done,
                             const std::function<void()>& onInterrupt) const {
    bool interruptHandled = false;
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

TInterruptWatcher::~TInterruptWatcher() {
    FStopping.store(true);
    ::pthread_kill(FWatcher.native_handle(), SIGUSR1);
    FWatcher.join();
    const sigset_t signals = InterruptSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

} // namespace quillora::cli
