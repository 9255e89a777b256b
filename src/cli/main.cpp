#include "diagnostics/uDebug.h"

#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace quillora;

constexpr int kExitOK = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using TArguments = std::vector<std::string>;

struct TCommand {
    const char* name;
    const char* synopsis;
    std::function<int(const TArguments&)> run;
};

void ExpectNoArguments(const TArguments& arguments) {
    if (!arguments.empty()) {
        throw TUsageError("unexpected argument \"" + arguments.front() + "\"");
    }
}

int PrintVersion(const TArguments& arguments) {
    ExpectNoArguments(arguments);
    std::cout << "quillora-cli " << QUILLORA_VERSION << '\n';
    return kExitOK;
}

const std::vector<TCommand>& Commands();

int PrintHelp(const TArguments&) {
    std::cout << "Usage: quillora-cli [-debug] COMMAND [ARGUMENTS]\n\n"
                 "Uploads video files to video-hosting websites.\n\nCommands:\n";
    for (const auto& command : Commands()) {
        std::printf("  %-28s %s\n", command.name, command.synopsis);
    }
    std::cout << "\nThe switch -debug (any letter case) writes every request and script step to "
                 "standard error.\n";
    return kExitOK;
}

const std::vector<TCommand>& Commands() {
    static const std::vector<TCommand> commands = {
        {"--help", "show this help", PrintHelp},
        {"--version", "show the version", PrintVersion},
    };
    return commands;
}

} // namespace

int main(int argc, char** argv) {
    const TArguments all(argv, argv + argc);
    if (HasDebugSwitch(all)) {
        SetDebugMode(true);
        SetDebugSink([](const std::string& line) { std::cerr << line << '\n'; });
    }
    TArguments arguments;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (!HasDebugSwitch({all[i]})) {
            arguments.push_back(all[i]);
        }
    }
    if (arguments.empty()) {
        PrintHelp({});
        return kExitUsage;
    }
    const std::string name = arguments.front();
    arguments.erase(arguments.begin());
    try {
        for (const auto& command : Commands()) {
            if (name == command.name || (name == "help" && std::string(command.name) == "--help")) {
                return command.run(arguments);
            }
        }
        throw TUsageError("unknown command \"" + name + "\" (see quillora-cli --help)");
    } catch (const TUsageError& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "quillora-cli: " << error.what() << '\n';
        return kExitFailure;
    }
}
