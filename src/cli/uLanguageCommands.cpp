/*
 * Registers the languages command, which takes no arguments and prints each name from
 * ListLanguages on its own line.
 */
#include "cli/uCommandTable.h"
#include "localization/uLanguage.h"

#include <iostream>

namespace quillora::cli {
namespace {

int ListLanguagesCommand(const TArguments& arguments) {
    TParsedArguments(arguments, {}).Positionals({}, 0);
    for (const auto& name : ListLanguages()) {
        std::cout << name << '\n';
    }
    return kExitOK;
}

} // namespace

std::vector<TCliCommand> LanguageCommands() {
    return {{"languages", "", "list the languages in the program's Lang folder", ListLanguagesCommand}};
}

} // namespace quillora::cli
