/*
 * Splits a command's arguments into options and positionals. TParsedArguments walks the list once.
 * A help switch throws THelpAsked, and the program-wide quiet and debug switches are consumed
 * wherever they appear before "--". Words starting with "--" are matched against the command's
 * option specs, with the value after "=" or in the next word. Everything else becomes positional.
 * Values returns every occurrence of an option and Value only the last stored one, while
 * Positionals enforces the counts each command asks for.
 */
#include "cli/uCliCommand.h"

#include "cli/uConsole.h"
#include "common/uNearestNames.h"
#include "diagnostics/uDebug.h"

#include <algorithm>
#include <iostream>

namespace quillora::cli {

namespace {

bool IsHelpSwitch(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

std::string UnknownOptionMessage(const std::string& name, const std::vector<TOptionSpec>& specs) {
    // The program-wide switches count as known, so a near miss on them also gets a suggestion.
    std::vector<std::string> known{"--help", "--quiet", "--debug"};
    for (const auto& spec : specs) {
        known.push_back(spec.Name);
    }
    std::string message = "unknown option \"" + name + "\"";
    const auto nearest = NearestNames(name, known);
    // Only the first of the nearest names is suggested.
    if (!nearest.empty()) {
        message += " (did you mean \"" + nearest.front() + "\"?)";
    }
    return message;
}

} // namespace

// Returns true when the argument was a program switch and has been consumed, so the caller skips
// it.
bool TakeProgramSwitch(const std::string& argument) {
    if (argument == "--quiet" || argument == "-q") {
        SetQuiet(true);
        return true;
    }
    if (argument == "--debug" || HasDebugSwitch({argument})) {
        SetDebugMode(true);
        SetDebugSink([](const std::string& line) { std::cerr << line << std::endl; });
        return true;
    }
    return false;
}

TParsedArguments::TParsedArguments(const TArguments& arguments, const std::vector<TOptionSpec>& specs) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Checked only before "--"; after it, "--help" is an ordinary positional.
        if (!optionsEnded && IsHelpSwitch(argument)) {
            throw THelpAsked();
        }
        if (!optionsEnded && TakeProgramSwitch(argument)) {
            continue;
        }
        // After "--", or for words not starting with "--", the argument is positional, so "-v" or
        // "-" is never reported as an unknown option.
        if (optionsEnded || argument.size() < 2 || argument.rfind("--", 0) != 0) {
            FPositionals.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--key=ab" splits into the name "--key" and the value "ab". Without '=', substr with
        // npos keeps the whole word as the name.
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto spec =
            std::find_if(specs.begin(), specs.end(), [&](const TOptionSpec& s) { return s.Name == name; });
        if (spec == specs.end()) {
            throw TUsageError(UnknownOptionMessage(name, specs));
        }
        if (!spec->TakesValue) {
            if (equals != std::string::npos) {
                throw TUsageError("option \"" + name + "\" takes no value");
            }
            // A flag is stored with an empty value, so its presence can be found; each repeat adds
            // another entry.
            FValues.emplace(name, "");
        } else if (equals != std::string::npos) {
            FValues.emplace(name, argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
            // The next word is taken as the value even if it starts with "--", so "--key --x"
            // gives "--key" the value "--x".
            FValues.emplace(name, arguments[++i]);
        } else {
            throw TUsageError("option \"" + name + "\" needs a value");
        }
    }
}

std::optional<std::string> TParsedArguments::Value(const std::string& option) const {
    const auto [first, last] = FValues.equal_range(option);
    if (first == last) {
        return std::nullopt;
    }
    // Returns the last entry stored for the option and ignores any earlier ones.
    return std::prev(last)->second;
}

std::vector<std::string> TParsedArguments::Values(const std::string& option) const {
    std::vector<std::string> values;
    const auto [first, last] = FValues.equal_range(option);
    for (auto it = first; it != last; ++it) {
        values.push_back(it->second);
    }
    return values;
}

const TArguments& TParsedArguments::Positionals(const std::vector<std::string>& needed,
                                                std::size_t most) const {
    if (FPositionals.size() < needed.size()) {
        // The first needed name beyond those given is reported. For example, with two needed and
        // one given, the message names the second.
        throw TUsageError("missing " + needed[FPositionals.size()]);
    }
    if (FPositionals.size() > most) {
        // With most set to the size type's maximum this check never fires; otherwise
        // FPositionals[most] is the first word too many.
        throw TUsageError("unexpected argument \"" + FPositionals[most] + "\"");
    }
    return FPositionals;
}

} // namespace quillora::cli
