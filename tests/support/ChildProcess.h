#pragma once

#include <chrono>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace quillora::test {

// A program run beside the test, its standard output on a pipe that the test reads. It is sent SIGTERM
// when the object goes, and also when the test process dies. `environment` ("NAME=value") is set for
// the program on top of the test's own environment.
class TChildProcess {
public:
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {});
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The next line the program writes, without its line break; throws when none comes in time.
    std::string ReadLine(std::chrono::milliseconds timeout);

    // Sends `signal` and waits for the end (SIGKILL after 10 s). Returns the exit code, or 128 plus the
    // signal that ended it. Later calls return the same.
    int Stop(int signal = SIGTERM);
    // Waits for the program to end by itself, reading and dropping the rest of its output; when it
    // has not ended within `timeout`, stops it and throws. Returns the exit code.
    int Wait(std::chrono::milliseconds timeout);
    // The processor time and peak memory of the program once it has ended (Stop or Wait).
    const rusage& Usage() const { return FUsage; }

private:
    // Collects the ended program's exit code and usage; false when it is still running (WNOHANG).
    bool Reap(int options);

    pid_t FPid = -1;
    int FOutput = -1;
    std::string FPending;
    int FExitCode = -1;
    rusage FUsage{};
};

} // namespace quillora::test
