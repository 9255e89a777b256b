/*
 * Dispatches a command line to one of the program's commands. main drops every debug switch,
 * wherever it stands, after turning on debug output to standard error. It builds the command table
 * from two help-only entries plus AllCommands and answers help and version itself. FindCommand
 * then matches the longest command name at the front of the remaining arguments, and main runs
 * that command with the words after it. Usage errors exit with kExitUsage and any other exception
 * with kExitFailure.
 */
#include "cli/uCliCommand.h"
#include "cli/uCommandTable.h"
#include "diagnostics/uDebug.h"

#include <exception>
#include <iostream>
#include <sstream>

namespace {

using namespace quillora;
using namespace quillora::cli;

// Splits on runs of whitespace, so "catalogue list" gives {"catalogue", "list"}, and blank text
// gives no words.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// Prints each table entry as its name, its argument synopsis when it has one, and its summary
// indented on the next line.
void PrintHelp(const std::vector<TCliCommand>& commands) {
    std::cout << "Usage: quillora-cli [-debug] COMMAND [ARGUMENTS]\n\n"
                 "Uploads video files to video-hosting websites.\n\nCommands:\n";
    for (const auto& command : commands) {
        std::cout << "  " << command.Name;
        if (!command.Arguments.empty()) {
            std::cout << ' ' << command.Arguments;
        }
        std::cout << "\n      " << command.Summary << '\n';
    }
    std::cout << "\nThe switch -debug (any letter case) writes every request and script step to standard "
                 "error.\nExit codes: 0 success, 1 failure, 2 bad usage.\n";
}

// The command whose words begin the arguments; the longest name wins ("catalogue list" over "catalogue").
const TCliCommand* FindCommand(const std::vector<TCliCommand>& commands, const TArguments& arguments,
                               std::size_t& wordsUsed) {
    const TCliCommand* found = nullptr;
    wordsUsed = 0;
    for (const auto& command : commands) {
        const auto words = Words(command.Name);
        // Only a strictly longer match replaces the one found, so between names of equal length
        // the earlier table entry wins. An empty name, with 0 words, never matches. The size check
        // keeps std::equal from reading past the end of the arguments.
        if (words.size() > wordsUsed && words.size() <= arguments.size() &&
            std::equal(words.begin(), words.end(), arguments.begin())) {
            found = &command;
            wordsUsed = words.size();
        }
    }
    return found;
}

} // namespace

int main(int argc, char** argv) {
    // Holds the program name too. Debug is set up before the table is built or any command runs,
    // so all of their output can reach the sink.
    const TArguments all(argv, argv + argc);
    if (HasDebugSwitch(all)) {
        SetDebugMode(true);
        SetDebugSink([](const std::string& line) { std::cerr << line << std::endl; });
    }
    TArguments arguments;
    // Starts at 1 to skip the program name. Any argument recognized on its own as the debug switch
    // is dropped, so the switch may come before or after the command words.
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (!HasDebugSwitch({all[i]})) {
            arguments.push_back(all[i]);
        }
    }

    // These entries have no Run, so they only appear in the help text. The checks below answer
    // them, and a match on them later is reported as an unknown command.
    std::vector<TCliCommand> commands = {
        {"--help", "", "show this help", nullptr},
        {"--version", "", "show the version", nullptr},
    };
    for (const auto& command : AllCommands()) {
        commands.push_back(command);
    }
    if (arguments.empty()) {
        PrintHelp(commands);
        // No command at all is bad usage, so the help is shown with exit code 2 rather than 0.
        return kExitUsage;
    }
    if (arguments.front() == "--help" || arguments.front() == "-h" || arguments.front() == "help") {
        PrintHelp(commands);
        return kExitOK;
    }
    if (arguments.front() == "--version") {
        std::cout << "quillora-cli " << QUILLORA_VERSION << '\n';
        return kExitOK;
    }
    try {
        std::size_t wordsUsed = 0;
        const TCliCommand* command = FindCommand(commands, arguments, wordsUsed);
        if (command == nullptr || !command->Run) {
            throw TUsageError("unknown command \"" + arguments.front() + "\" (see quillora-cli --help)");
        }
        // Passes only the words after the command name, so "account set mysite" runs with
        // {"mysite"} because wordsUsed is 2.
        return command->Run(
            TArguments(arguments.begin() + static_cast<std::ptrdiff_t>(wordsUsed), arguments.end()));
    } catch (const TUsageError& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitFailure;
    }
}
