#include "cli/uCommandTable.h"

namespace quillora::cli {

std::vector<TCliCommand> AllCommands() {
    std::vector<TCliCommand> commands;
    for (const auto& group : {LanguageCommands(), CatalogueCommands(), EngineCommands()}) {
        commands.insert(commands.end(), group.begin(), group.end());
    }
    return commands;
}

} // namespace quillora::cli
