#pragma once

#include <string>
#include <vector>

namespace quillora::test {

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
    long PeakMemoryKiB = 0; // the child's largest resident size
};

// A program run with the arguments and this process's environment, `input` on its standard input
// (no terminal), its output captured.
TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& input = {});

// quillora-cli run as RunProgram runs a program.
TRun RunCli(const std::vector<std::string>& arguments, const std::string& input = {});

enum class TTerminalAt { Input, Output };

// quillora-cli with a terminal (a pseudo-terminal) as its standard input, with `typed` typed on it
// beforehand, or as its standard output, which is what the terminal shows (line ends as "\r\n").
TRun RunCliOnTerminal(const std::vector<std::string>& arguments, TTerminalAt where,
                      const std::string& typed = {});

// quillora-cli sent SIGINT, as Ctrl-C does, as soon as its standard output holds `interruptAfter`.
TRun RunCliInterrupted(const std::vector<std::string>& arguments, const std::string& interruptAfter);

// The path of quillora-cli, for a test that runs it beside itself.
std::string CliProgram();

// True when every line of `text` is one JSON value, as a JSON reader (python3) reads it.
bool IsJsonLines(const std::string& text);

} // namespace quillora::test
