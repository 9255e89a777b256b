/*
 * Joins the command groups into one table, each group's commands in their own order, the groups in
 * the order listed here.
 */
#include "cli/uCommandTable.h"

namespace quillora::cli {

std::vector<TCliCommand> AllCommands() {
    std::vector<TCliCommand> commands;
    for (const auto& group : {QueueCommands(), UploadCommands(), WebsiteCommands(), AccountCommands(),
                              CatalogueCommands(), EngineCommands(), LanguageCommands()}) {
        commands.insert(commands.end(), group.begin(), group.end());
    }
    return commands;
}

} // namespace quillora::cli
