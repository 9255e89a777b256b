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

// A command line that does not say what the command needs; the front end answers with exit code 2.
class TUsageError : public std::runtime_error {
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

struct TOptionSpec {
    std::string Name; // "--title"
    bool TakesValue = false;
};

// Options ("--name VALUE" or "--name=VALUE", flags "--name") and positional arguments; "--" ends the
// options. An unknown option or a missing value is a TUsageError.
class TParsedArguments {
public:
    TParsedArguments(const TArguments& arguments, const std::vector<TOptionSpec>& specs);

    bool Has(const std::string& option) const { return FValues.count(option) > 0; }
    // The last value given for the option, or none.
    std::optional<std::string> Value(const std::string& option) const;
    // Every value given for a repeatable option, in order.
    std::vector<std::string> Values(const std::string& option) const;
    const TArguments& Positionals() const { return FPositionals; }
    // The positionals, checked against how many the command takes.
    const TArguments& Positionals(std::size_t least, std::size_t most) const;

private:
    std::multimap<std::string, std::string> FValues;
    TArguments FPositionals;
};

} // namespace quillora::cli
