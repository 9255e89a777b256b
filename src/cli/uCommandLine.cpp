/*
 * Dispatches the command line: RunCommandLine takes the program's leading switches, answers the
 * bare program, help and --version itself, then finds the command whose name's words begin the
 * rest and hands it the words that follow. Command names are split into words by Words, and
 * CommandsBelow, FindCommand and the help builders all compare word by word, so a group such as
 * "catalogue" exists only through the commands whose names begin with it. Help requests and usage
 * errors thrown by a command are answered in RunCommand, where the command's usage line is known;
 * every other error reaches RunCommandLine's own catch clauses, which choose the exit code.
 */
#include "cli/uCommandLine.h"

#include "cli/uConsole.h"
#include "common/uNearestNames.h"
#include "dataentry/uWebsiteForm.h"

#include <algorithm>
#include <iostream>
#include <sstream>

namespace quillora::cli {

namespace {

// Splits at runs of whitespace; an empty or blank text gives no words, which is how an empty
// prefix stands for the top level.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

bool IsHelpSwitch(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

std::string UsageOf(const TCliCommand& command) {
    return "quillora-cli " + command.Name + (command.Arguments.empty() ? "" : " " + command.Arguments);
}

// Help goes to standard output, wrapped at blanks to the terminal's width.
void PrintHelp(const std::string& text) {
    std::cout << WrappedText(text, TerminalWidth());
}

// The commands whose name begins with `words`, beyond the command of exactly those words.
std::vector<const TCliCommand*> CommandsBelow(const std::vector<TCliCommand>& commands,
                                              const std::vector<std::string>& words) {
    // With no words every command is below, so the program's help lists all of them; with
    // {"catalogue"} it lists "catalogue list" but not "catalogue" itself, since the name must have
    // more words than the prefix.
    std::vector<const TCliCommand*> below;
    for (const auto& command : commands) {
        const auto name = Words(command.Name);
        if (name.size() > words.size() && std::equal(words.begin(), words.end(), name.begin())) {
            below.push_back(&command);
        }
    }
    return below;
}

// Two lines per command: the name and its arguments after two blanks, the summary after six.
std::string CommandList(const std::vector<const TCliCommand*>& commands) {
    std::string list;
    for (const TCliCommand* command : commands) {
        list += "  " + command->Name + (command->Arguments.empty() ? "" : " " + command->Arguments) +
                "\n      " + command->Summary + "\n";
    }
    return list;
}

std::string ProgramHelp(const std::vector<TCliCommand>& commands) {
    return "Usage: quillora-cli [--debug] [--quiet] COMMAND [ARGUMENTS]\n\n"
           "Uploads video files to video-hosting websites.\n\nCommands:\n" +
           CommandList(CommandsBelow(commands, {})) +
           "\n--debug (or -debug, any letter case) writes every request and script step to standard error; "
           "--quiet (-q) leaves out everything but the results and the errors. Both go before the command "
           "or among its options.\n"
           "quillora-cli help COMMAND (or COMMAND --help) explains one command, quillora-cli help GROUP "
           "(account, catalogue, websites) the commands of a group.\n"
           "Exit codes: 0 success, 1 failure, 2 bad usage, 130 stopped with Ctrl-C.\n";
}

std::string GroupHelp(const std::vector<TCliCommand>& commands, const std::string& group) {
    return "Usage: quillora-cli " + group + " COMMAND [ARGUMENTS]\n\nCommands:\n" +
           CommandList(CommandsBelow(commands, {group})) + "\nquillora-cli help " + group + " COMMAND (or " +
           group + " COMMAND --help) explains one command.\n";
}

std::string CommandHelp(const std::vector<TCliCommand>& commands, const TCliCommand& command) {
    std::string help = "Usage: " + UsageOf(command) + "\n\n" + command.Summary + ".\n";
    if (!command.Details.empty()) {
        help += "\n" + command.Details;
    }
    // A command whose name also starts other commands ("catalogue") lists them after its own
    // details.
    const auto below = CommandsBelow(commands, Words(command.Name));
    if (!below.empty()) {
        help += "\nCommands of " + command.Name + ":\n" + CommandList(below);
    }
    return help;
}

// The command whose words begin the arguments; the longest name wins ("catalogue list" over "catalogue").
const TCliCommand* FindCommand(const std::vector<TCliCommand>& commands, const TArguments& arguments,
                               std::size_t& wordsUsed) {
    // wordsUsed also holds the longest match so far: a command replaces the found one only with
    // more words, so among names of equal length the first in the table wins. With no match the
    // result is null and wordsUsed stays 0. The size test keeps std::equal within the arguments.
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

bool IsGroup(const std::vector<TCliCommand>& commands, const std::string& word) {
    // A word is a group only when some command's name has it as first word and goes on; a one-word
    // command alone is no group.
    return !CommandsBelow(commands, {word}).empty();
}

// "unknown command "uplod" (did you mean "upload"?)", or "unknown account command "st" (did you mean
// "account set"?)" after a group's name.
std::string UnknownCommandMessage(const std::vector<TCliCommand>& commands, const TArguments& arguments) {
    // The second argument is judged within the group only when the first names one; otherwise the
    // first argument is the unknown word. The candidates are the first words of all commands (or
    // second words within the group), each once, since a group's many commands share their first
    // word. `arguments` is never empty here: a lone "help" is answered before.
    const bool inGroup = arguments.size() > 1 && IsGroup(commands, arguments.front());
    const std::string prefix = inGroup ? arguments.front() + " " : std::string();
    std::vector<std::string> names;
    for (const TCliCommand* command : CommandsBelow(commands, Words(prefix))) {
        const std::string name = Words(command->Name)[inGroup ? 1 : 0];
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    const std::string& given = arguments[inGroup ? 1 : 0];
    std::string message = "unknown " + prefix + "command \"" + given + "\"";
    const auto nearest = NearestNames(given, names);
    if (!nearest.empty()) {
        message += " (did you mean \"" + prefix + nearest.front() + "\"?)";
    }
    return message + "; see quillora-cli " + (inGroup ? "help " + arguments.front() : "--help");
}

// Only help and usage errors are answered here, with the command's name and usage line; other
// exceptions go on to RunCommandLine.
int RunCommand(const std::vector<TCliCommand>& commands, const TCliCommand& command, const TArguments& rest) {
    try {
        return command.Run(rest);
    } catch (const THelpAsked&) {
        PrintHelp(CommandHelp(commands, command));
        return kExitOK;
    } catch (const TUsageError& error) {
        std::cerr << WrappedText("quillora-cli: " + command.Name + ": " + error.what() +
                                     "\nUsage: " + UsageOf(command) + "\n",
                                 TerminalWidth());
        return kExitUsage;
    }
}

} // namespace

int RunCommandLine(const std::vector<TCliCommand>& commands, const TArguments& arguments,
                   const std::string& versionLine) {
    // Switches are taken in order up to the first other word; the ones after the command are left
    // to the command's own parsing.
    std::size_t first = 0;
    while (first < arguments.size() && TakeProgramSwitch(arguments[first])) {
        ++first;
    }
    const TArguments given(arguments.begin() + static_cast<std::ptrdiff_t>(first), arguments.end());
    // Nothing but switches is an unfinished command line: the program's help, with exit code 2.
    if (given.empty()) {
        PrintHelp(ProgramHelp(commands));
        return kExitUsage;
    }
    if (given.size() == 1 && (IsHelpSwitch(given.front()) || given.front() == "help")) {
        PrintHelp(ProgramHelp(commands));
        return kExitOK;
    }
    if (given.size() == 1 && given.front() == "--version") {
        std::cout << versionLine << '\n';
        return kExitOK;
    }
    try {
        const bool helpCommand = given.front() == "help";
        // "help COMMAND" looks the command up exactly as a run would, without its leading word.
        const TArguments named(given.begin() + (helpCommand ? 1 : 0), given.end());
        std::size_t wordsUsed = 0;
        const TCliCommand* command = FindCommand(commands, named, wordsUsed);
        // A group that is not itself a command shows the group's help for its bare name or its
        // name with --help or -h; "help catalogue" and "catalogue --help" exit 0, a bare
        // "catalogue" exits 2.
        if (command == nullptr && IsGroup(commands, named.front()) &&
            (named.size() == 1 || (named.size() == 2 && IsHelpSwitch(named[1])))) {
            PrintHelp(GroupHelp(commands, named.front()));
            // A bare group, like a bare program, is a command line that is not finished.
            return helpCommand || named.size() == 2 ? kExitOK : kExitUsage;
        }
        if (command == nullptr) {
            throw TUsageError(UnknownCommandMessage(commands, named));
        }
        if (helpCommand) {
            PrintHelp(CommandHelp(commands, *command));
            return kExitOK;
        }
        // The command gets only the words after its name: for "catalogue list 3" wordsUsed is 2
        // and Run sees {"3"}.
        return RunCommand(commands, *command,
                          TArguments(named.begin() + static_cast<std::ptrdiff_t>(wordsUsed), named.end()));
    } catch (const TUsageError& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitUsage;
    } catch (const EUnknownName& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitUsage;
    } catch (const TInterrupted& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitInterrupted;
    } catch (const std::exception& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitFailure;
    }
}

} // namespace quillora::cli
