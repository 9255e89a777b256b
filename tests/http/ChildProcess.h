#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quillora::test {

// A program run beside the test, its standard output on a pipe that the test reads. It is sent SIGTERM
// when the object goes, and also when the test process dies.
class TChildProcess {
public:
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The next line the program writes, without its line break; throws when none comes in time.
    std::string ReadLine(std::chrono::milliseconds timeout);

    // Sends SIGTERM and waits for the end (SIGKILL after 10 s). Returns the exit code, or 128 plus the
    // signal that ended it. Later calls return the same.
    int Stop();

private:
    pid_t FPid = -1;
    int FOutput = -1;
    std::string FPending;
    int FExitCode = -1;
};

} // namespace quillora::test
