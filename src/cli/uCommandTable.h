#pragma once

#include "cli/uCliCommand.h"

#include <vector>

namespace quillora::cli {

// Every command of quillora-cli but --help and --version, in the order the help lists them. Each
// group of commands lives in a unit of its own and adds itself here.
std::vector<TCliCommand> AllCommands();

std::vector<TCliCommand> LanguageCommands();
std::vector<TCliCommand> CatalogueCommands();
std::vector<TCliCommand> EngineCommands();
std::vector<TCliCommand> QueueCommands();
std::vector<TCliCommand> UploadCommands();
std::vector<TCliCommand> WebsiteCommands();
std::vector<TCliCommand> AccountCommands();

} // namespace quillora::cli
