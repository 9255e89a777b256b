/*
 * Starts the command-line program as a child process with posix_spawn and collects its exit code,
 * peak memory, standard output and standard error for the tests. RunProgram and RunCli route the
 * three standard streams through files in a temporary folder. RunCliOnTerminal puts a
 * pseudo-terminal on standard input or output. RunCliInterrupted reads output through a pipe and
 * sends SIGINT once a given text appears. Each builds file actions that Spawn uses and destroys,
 * and reads captured text only after the child has been waited for.
 */
#include "CliProcess.h"

#include "TestEnvironment.h"
#include "common/uFileUtils.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// The child gets the test's environment, so the variables a fixture's scoped environment members
// set reach the program.
extern char** environ;

namespace quillora::test {

namespace {

// A program started with the file actions given; `whileRunning` is called with its process id before it
// is waited for.
TRun Spawn(const std::string& program, const std::vector<std::string>& arguments,
           posix_spawn_file_actions_t& actions, const std::function<void(pid_t)>& whileRunning = {}) {
    // argv holds pointers into `all`, so `all` must live until posix_spawn returns; the program's
    // path is also its argv[0].
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Destroyed here whether or not the spawn worked, so callers never destroy the actions
    // themselves.
    posix_spawn_file_actions_destroy(&actions);
    TRun run;
    // On a failed spawn the test is marked failed and a default TRun is returned without waiting.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot run " << program;
        return run;
    }
    // Called before waiting so a caller can drain a pipe while the child runs; waiting first could
    // leave the child blocked on a full pipe.
    if (whileRunning) {
        whileRunning(pid);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        ADD_FAILURE() << "cannot wait for " << program;
        return run;
    }
    // A child ended by a signal reports 128 plus the signal's number, as shells do: SIGINT (2)
    // gives 130.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // On Linux ru_maxrss is in kilobytes, the unit of PeakMemoryKiB.
    run.PeakMemoryKiB = usage.ru_maxrss;
    return run;
}

// A pseudo-terminal: the side the program gets and the side the test reads and types on.
struct TTerminal {
    TTerminal() {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. On any
        // failure, Program stays -1.
        Master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        Program = ::open(::ptsname(Master), O_RDWR | O_NOCTTY);
    }
    ~TTerminal() {
        ::close(Program);
        ::close(Master);
    }
    // What the program wrote to the terminal (as long as `Program` is open, nothing of it is lost).
    std::string Written() const {
        ::fcntl(Master, F_SETFL, ::fcntl(Master, F_GETFL) | O_NONBLOCK);
        std::string text;
        char buffer[4096];
        // Master is made non-blocking, so the loop ends once the buffer is empty instead of
        // waiting for more output.
        for (ssize_t got; (got = ::read(Master, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }
    int Master = -1;
    int Program = -1;
};

} // namespace

TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input) {
    const TTempFolder output;
    // Input is written to a file first, so the child reads it from the start and then sees end of
    // file; an empty input gives an empty standard input.
    const std::string in = output.Write("in", input).string();
    const std::string out = (output.Path() / "out").string();
    const std::string err = (output.Path() / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TRun run = Spawn(program, arguments, actions);
    // Read only after Spawn has waited, so both files are complete.
    run.Out = ReadWholeFile(out);
    run.Err = ReadWholeFile(err);
    return run;
}

TRun RunCli(const std::vector<std::string>& arguments, const std::string& input) {
    return RunProgram(QUILLORA_CLI, arguments, input);
}

TRun RunCliOnTerminal(const std::vector<std::string>& arguments, TTerminalAt where,
                      const std::string& typed) {
    const TTempFolder output;
    const std::string in = output.Write("in", "").string();
    const std::string out = (output.Path() / "out").string();
    const std::string err = (output.Path() / "err").string();
    const TTerminal terminal;
    // Typed text goes to the master before the program starts, so it waits in the terminal's input
    // queue for the program's first read.
    if (!typed.empty() && ::write(terminal.Master, typed.data(), typed.size()) < 0) {
        ADD_FAILURE() << "cannot type on the terminal";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input puts the terminal on standard input and standard output in a file. Otherwise standard
    // input is an empty file and standard output is the terminal, read back through the master
    // after exit.
    if (where == TTerminalAt::Input) {
        posix_spawn_file_actions_adddup2(&actions, terminal.Program, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, terminal.Program, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    TRun run = Spawn(QUILLORA_CLI, arguments, actions);
    run.Out = where == TTerminalAt::Input ? ReadWholeFile(out) : terminal.Written();
    run.Err = ReadWholeFile(err);
    return run;
}

TRun RunCliInterrupted(const std::vector<std::string>& arguments, const std::string& interruptAfter) {
    const TTempFolder output;
    const std::string in = output.Write("in", "").string();
    const std::string err = (output.Path() / "err").string();
    int pipe[2];
    if (::pipe(pipe) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    // The child closes its copy of the read end, so the test is the only reader.
    posix_spawn_file_actions_addclose(&actions, pipe[0]);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string out;
    TRun run = Spawn(QUILLORA_CLI, arguments, actions, [&](pid_t pid) {
        ::close(pipe[1]);
        bool interrupted = false;
        char buffer[4096];
        for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(got));
            // SIGINT is sent once, the first time the gathered output contains the text, even if
            // it arrived split across reads. Reading goes on to end of file, so output after the
            // interrupt is kept.
            if (!interrupted && out.find(interruptAfter) != std::string::npos) {
                interrupted = true;
                ::kill(pid, SIGINT);
            }
        }
        ::close(pipe[0]);
    });
    run.Out = out;
    run.Err = ReadWholeFile(err);
    return run;
}

std::string CliProgram() {
    return QUILLORA_CLI;
}

bool IsJsonLines(const std::string& text) {
    // python3 parses each line with the json module; any line that fails raises, so python3 exits
    // non-zero and pclose reports it. Empty text has no lines and passes.
    FILE* reader = ::popen("python3 -c 'import json, sys\nfor line in sys.stdin: json.loads(line)'", "w");
    if (reader == nullptr) {
        ADD_FAILURE() << "cannot run python3";
        return false;
    }
    std::fwrite(text.data(), 1, text.size(), reader);
    return ::pclose(reader) == 0;
}

} // namespace quillora::test
