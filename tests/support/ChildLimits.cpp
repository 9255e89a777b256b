/*
 * Runs a test function in a forked child under setrlimit limits and carries its result text back
 * through a pipe. The child applies the limits, runs the body with exceptions turned into text,
 * writes that text and exits; the parent reads to end of file, then reaps the child to report how
 * it ended.
 */
#include "ChildLimits.h"

#include <csignal>
#include <fstream>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillora::test {
namespace {

std::uint64_t CurrentAddressSpace() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    // The first field of statm is the total size in pages, so 5000 pages of 4096 bytes give
    // 20480000 bytes.
    return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void SetLimit(int resource, std::uint64_t bytes) {
    const rlimit limit{bytes, bytes};
    // Exit code 3 before the body runs, so the parent sees Exited with an empty Output.
    if (::setrlimit(resource, &limit) != 0) {
        ::_exit(3);
    }
}

std::string RunGuarded(const std::function<std::string()>& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return "std::bad_alloc";
    } catch (const std::exception& error) {
        return std::string("exception: ") + error.what();
    }
}

void WriteAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0) {
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

} // namespace

bool AddressSpaceLimitApplies() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    return true;
#endif
}

TChildOutcome RunInChild(const TChildLimits& limits, const std::function<std::string()>& body) {
    // Without a limit to apply there is no need for a child, and the thread sanitizer does not allow
    // threads in a child forked from a process that has some.
    if (limits.FileSize == 0 && !AddressSpaceLimitApplies()) {
        return {true, 0, RunGuarded(body)};
    }
    int pipe[2];
    if (::pipe(pipe) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid == 0) {
        ::close(pipe[0]);
        // The limit adds the child's present size, so the body gets ExtraAddressSpace bytes on top
        // of what fork copied.
        if (limits.ExtraAddressSpace > 0 && AddressSpaceLimitApplies()) {
            SetLimit(RLIMIT_AS, CurrentAddressSpace() + limits.ExtraAddressSpace);
        }
        if (limits.FileSize > 0) {
            std::signal(SIGXFSZ, limits.KilledByFileSize ? SIG_DFL : SIG_IGN);
            SetLimit(RLIMIT_FSIZE, limits.FileSize);
        }
        WriteAll(pipe[1], RunGuarded(body));
        ::_exit(0);
    }
    ::close(pipe[1]);
    TChildOutcome outcome;
    char buffer[4096];
    // Reading to end of file before waitpid keeps a child whose output exceeds the pipe's buffer
    // from blocking on a full pipe.
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
        outcome.Output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    outcome.Exited = WIFEXITED(status);
    outcome.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

} // namespace quillora::test
