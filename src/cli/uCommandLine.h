#pragma once

#include "cli/uCliCommand.h"

#include <string>
#include <vector>

namespace quillora::cli {

// The whole command line after the program's name: the program's switches before the command, help at
// every level ("help account", "account --help", a bare "account"), the version, and the command with
// its arguments. Messages go to standard error, prefixed with the program's and the command's name;
// returns the exit code.
int RunCommandLine(const std::vector<TCliCommand>& commands, const TArguments& arguments,
                   const std::string& versionLine);

} // namespace quillora::cli
