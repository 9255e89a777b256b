#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora::cli {

inline constexpr int kExitOK = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

inline constexpr int kExitInterrupted = 130; // as a shell reports a program that Ctrl-C ended

// A command line that does not say what the command needs; the front end answers with exit code 2.
class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --help or -h among a command's options: the front end shows the command's help instead of running it.
class THelpAsked : public std::exception {};

// Ctrl-C or SIGTERM stopped the command after it had reported what it did.
class TInterrupted : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TArguments = std::vector<std::string>;

// One command of quillora-cli: its name (several words for a group, "catalogue list"), the arguments it
// takes and what it does, for the help, and what it does with the arguments after its name; Details,
// when given, explain its arguments in the command's own help.
struct TCliCommand {
    std::string Name;
    std::string Arguments;
    std::string Summary;
    std::function<int(const TArguments&)> Run;
    std::string Details = {};
};

// The program's own switches, taken before the command or among its options: --quiet (-q) and --debug
// (-debug in any letter case). True, with the switch in force, when `argument` is one of them.
bool TakeProgramSwitch(const std::string& argument);

struct TOptionSpec {
    std::string Name; // "--title"
    bool TakesValue = false;
};

// Options ("--name VALUE" or "--name=VALUE", flags "--name") and positional arguments; "--" ends the
// options. An unknown option (with the nearest known ones) or a missing value is a TUsageError;
// --help or -h throws THelpAsked. The program's own switches (--quiet, -q, --debug) are taken wherever
// they stand as an argument of their own, but never as the value of an option ("--title --debug").
class TParsedArguments {
public:
    TParsedArguments(const TArguments& arguments, const std::vector<TOptionSpec>& specs);

    bool Has(const std::string& option) const { return FValues.count(option) > 0; }
    // The last value given for the option, or none.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value given for a repeatable option, in order.
    std::vector<std::string> Values(const std::string& option) const;
    const TArguments& Positionals() const { return FPositionals; }
    // The positionals, checked against what the command takes: `needed` names each required one for the
    // message when it is missing ("the row number N"), `most` is how many it takes at most.
    const TArguments& Positionals(const std::vector<std::string>& needed, std::size_t most) const;

private:
    std::multimap<std::string, std::string> FValues;
    TArguments FPositionals;
};

} // namespace quillora::cli
