/*
 * Starts a program with fork and execve, its standard output on a pipe that the test reads line by
 * line, and ends it on request or on destruction. ReadLine buffers raw reads in FPending and hands
 * out one line per call; Stop and Wait both finish through Reap, which records the exit code and
 * resource usage, clears FPid and closes the pipe, so later calls return the stored code.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillora::test {
namespace {

// The test's environment with `settings` ("NAME=value") set on top.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const bool replaced = std::any_of(settings.begin(), settings.end(), [&](const std::string& setting) {
            // A setting replaces an inherited entry of the same name: "HOME=/tmp" drops an
            // inherited "HOME=..." but not "HOMEDIR=...", because the name is matched together
            // with its '='.
            return text.starts_with(setting.substr(0, setting.find('=')) + '=');
        });
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    entries.insert(entries.end(), settings.begin(), settings.end());
    return entries;
}

// Pointers to the words, ended by a null pointer, as exec takes them.
std::vector<char*> NullTerminated(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (auto& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment) {
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> settings = ChildEnvironment(environment);
    const std::vector<char*> argv = NullTerminated(words);
    const std::vector<char*> envp = NullTerminated(settings);

    int output[2];
    // O_CLOEXEC keeps both pipe ends out of the started program; the copy that dup2 makes on
    // standard output does not carry the flag.
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot create a pipe for " + program);
    }
    FPid = ::fork();
    if (FPid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(output[1], STDOUT_FILENO);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(output[1]);
    // The parent's write end is closed above, so reads reach end of file once the program exits.
    if (FPid < 0) {
        ::close(output[0]);
        throw std::runtime_error("cannot start " + program);
    }
    FOutput = output[0];
}

TChildProcess::~TChildProcess() {
    Stop();
}

std::string TChildProcess::ReadLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto end = FPending.find('\n');
        if (end != std::string::npos) {
            std::string line = FPending.substr(0, end);
            FPending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watched{FOutput, POLLIN, 0};
        // Each poll waits only for what is left of the overall deadline, so partial lines that
        // keep arriving cannot stretch the wait past `timeout`.
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            throw std::runtime_error("the program wrote no line in time");
        }
        char buffer[4096];
        const ssize_t count = ::read(FOutput, buffer, sizeof buffer);
        if (count <= 0) {
            throw std::runtime_error("the program ended its output without a line");
        }
        FPending.append(buffer, static_cast<std::size_t>(count));
    }
}

int TChildProcess::Stop(int signal) {
    if (FPid > 0) {
        ::kill(FPid, signal);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Polls every 5 ms without blocking; after 10 s it sends SIGKILL and reaps with a blocking
        // wait.
        while (!Reap(WNOHANG)) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(FPid, SIGKILL);
                Reap(0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return FExitCode;
}

int TChildProcess::Wait(std::chrono::milliseconds timeout) {
    if (FPid <= 0) {
        return FExitCode;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd watched{FOutput, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&watched, 1, static_cast<int>(left.count())) <= 0) {
            Stop();
            throw std::runtime_error("the program did not end in time");
        }
        char buffer[4096];
        // Output is drained and dropped so the program never blocks on a full pipe; end of file
        // within the deadline leads to the blocking reap below.
        if (::read(FOutput, buffer, sizeof buffer) <= 0) {
            break;
        }
    }
    FPending.clear();
    Reap(0);
    return FExitCode;
}

bool TChildProcess::Reap(int options) {
    int status = 0;
    if (::wait4(FPid, &status, options, &FUsage) == 0) {
        return false;
    }
    // A signal death is encoded as in a shell: SIGKILL (9) gives 137.
    FExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    FPid = -1;
    ::close(FOutput);
    FOutput = -1;
    return true;
}

} // namespace quillora::test
