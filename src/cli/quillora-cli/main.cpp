#include "cli/uCliCommand.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "common/uCoreDumps.h"
#include "common/uNearestNames.h"
#include "common/uVersion.h"
#include "dataentry/uWebsiteForm.h"
#include "diagnostics/uDebug.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <sstream>

namespace {

using namespace quillora;
using namespace quillora::cli;

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

void PrintHelp(const std::vector<TCliCommand>& commands) {
    std::cout << "Usage: quillora-cli [--debug] [--quiet] COMMAND [ARGUMENTS]\n\n"
                 "Uploads video files to video-hosting websites.\n\nCommands:\n";
    for (const auto& command : commands) {
        std::cout << "  " << command.Name;
        if (!command.Arguments.empty()) {
            std::cout << ' ' << command.Arguments;
        }
        std::cout << "\n      " << command.Summary << '\n';
    }
    std::cout << "\n--debug (or -debug, any letter case) writes every request and script step to standard "
                 "error;\n--quiet (-q) leaves out everything but the results and the errors.\n"
                 "quillora-cli help COMMAND (or COMMAND --help) explains one command.\n"
                 "Exit codes: 0 success, 1 failure, 2 bad usage.\n";
}

void PrintCommandHelp(const TCliCommand& command) {
    std::cout << "Usage: quillora-cli " << command.Name;
    if (!command.Arguments.empty()) {
        std::cout << ' ' << command.Arguments;
    }
    std::cout << "\n\n" << command.Summary << ".\n";
    if (!command.Details.empty()) {
        std::cout << '\n' << command.Details;
    }
}

// The command whose words begin the arguments; the longest name wins ("catalogue list" over "catalogue").
const TCliCommand* FindCommand(const std::vector<TCliCommand>& commands, const TArguments& arguments,
                               std::size_t& wordsUsed) {
    const TCliCommand* found = nullptr;
    wordsUsed = 0;
    for (const auto& command : commands) {
        const auto words = Words(command.Name);
        if (words.size() > wordsUsed && words.size() <= arguments.size() &&
            std::equal(words.begin(), words.end(), arguments.begin())) {
            found = &command;
            wordsUsed = words.size();
        }
    }
    return found;
}

// "unknown command "uplod" (did you mean "upload"?)", with the commands of a group for a group's name.
std::string UnknownCommandMessage(const std::vector<TCliCommand>& commands, const TArguments& arguments) {
    std::vector<std::string> names;
    for (const auto& command : commands) {
        const auto words = Words(command.Name);
        const bool ofGroup = words.size() > 1 && words.front() == arguments.front();
        const std::string name = ofGroup && arguments.size() > 1 ? words[1] : words.front();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    const bool group = std::any_of(commands.begin(), commands.end(), [&](const TCliCommand& command) {
        return Words(command.Name).front() == arguments.front();
    });
    const std::string given = group && arguments.size() > 1 ? arguments[1] : arguments.front();
    std::string message =
        (group ? "unknown " + arguments.front() + " command \"" : "unknown command \"") + given + "\"";
    const auto nearest = NearestNames(given, names);
    if (!nearest.empty()) {
        message += " (did you mean \"" + (group ? arguments.front() + " " : std::string()) + nearest.front() +
                   "\"?)";
    }
    return message + "; see quillora-cli --help";
}

bool IsHelpSwitch(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

bool IsQuietSwitch(const std::string& argument) {
    return argument == "--quiet" || argument == "-q";
}

} // namespace

int main(int argc, char** argv) {
    DisableCoreDumps();
    const TArguments all(argv, argv + argc);
    TArguments arguments;
    bool debug = false;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (HasDebugSwitch({all[i]}) || all[i] == "--debug") {
            debug = true;
        } else if (IsQuietSwitch(all[i])) {
            SetQuiet(true);
        } else {
            arguments.push_back(all[i]);
        }
    }
    if (debug) {
        SetDebugMode(true);
        SetDebugSink([](const std::string& line) { std::cerr << line << std::endl; });
    }

    const std::vector<TCliCommand> commands = AllCommands();
    if (arguments.empty()) {
        PrintHelp(commands);
        return kExitUsage;
    }
    if (IsHelpSwitch(arguments.front()) || (arguments.front() == "help" && arguments.size() == 1)) {
        PrintHelp(commands);
        return kExitOK;
    }
    if (arguments.front() == "--version") {
        std::cout << VersionLine("quillora-cli") << '\n';
        return kExitOK;
    }
    try {
        const bool helpCommand = arguments.front() == "help";
        const TArguments named(arguments.begin() + (helpCommand ? 1 : 0), arguments.end());
        std::size_t wordsUsed = 0;
        const TCliCommand* command = FindCommand(commands, named, wordsUsed);
        if (command == nullptr) {
            throw TUsageError(UnknownCommandMessage(commands, named));
        }
        const TArguments rest(named.begin() + static_cast<std::ptrdiff_t>(wordsUsed), named.end());
        if (helpCommand || std::find_if(rest.begin(), rest.end(), IsHelpSwitch) != rest.end()) {
            PrintCommandHelp(*command);
            return kExitOK;
        }
        return command->Run(rest);
    } catch (const TUsageError& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitUsage;
    } catch (const EUnknownName& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitFailure;
    }
}
