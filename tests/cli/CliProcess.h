#pragma once

#include <string>
#include <vector>

namespace quillora::test {

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// quillora-cli run with the arguments and this process's environment, `input` on its standard input
// (no terminal), its output captured.
TRun RunCli(const std::vector<std::string>& arguments, const std::string& input = {});

} // namespace quillora::test
