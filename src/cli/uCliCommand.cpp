#include "cli/uCliCommand.h"

#include <algorithm>

namespace quillora::cli {

TParsedArguments::TParsedArguments(const TArguments& arguments, const std::vector<TOptionSpec>& specs) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.rfind("--", 0) != 0) {
            FPositionals.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto spec =
            std::find_if(specs.begin(), specs.end(), [&](const TOptionSpec& s) { return s.Name == name; });
        if (spec == specs.end()) {
            throw TUsageError("unknown option \"" + name + "\"");
        }
        if (!spec->TakesValue) {
            if (equals != std::string::npos) {
                throw TUsageError("option \"" + name + "\" takes no value");
            }
            FValues.emplace(name, "");
        } else if (equals != std::string::npos) {
            FValues.emplace(name, argument.substr(equals + 1));
        } else if (i + 1 < arguments.size()) {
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

const TArguments& TParsedArguments::Positionals(std::size_t least, std::size_t most) const {
    if (FPositionals.size() < least) {
        throw TUsageError("too few arguments");
    }
    if (FPositionals.size() > most) {
        throw TUsageError("unexpected argument \"" + FPositionals[most] + "\"");
    }
    return FPositionals;
}

} // namespace quillora::cli
