#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uStartup.h"
#include "common/uMainThread.h"
#include "engine/uServiceXMLParser.h"
#include "localization/uLanguage.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"

#include <iostream>
#include <unistd.h>

namespace quillora::cli {
namespace {

std::string WebsiteOf(const TParsedArguments& parsed) {
    return parsed.Positionals(1, 1).front();
}

int AccountSetCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--username", true}, {"--password-stdin", false}});
    const std::string website = WebsiteOf(parsed);
    PrepareProgram(false);
    std::string username;
    if (const auto given = parsed.Value("--username")) {
        username = *given;
    } else if (::isatty(STDIN_FILENO) == 1) {
        std::cerr << "User name for " << website << ": " << std::flush;
        std::getline(std::cin, username);
    } else {
        throw TUsageError("account set needs --username U when standard input is no terminal");
    }
    std::string password;
    if (parsed.Has("--password-stdin") || ::isatty(STDIN_FILENO) == 1) {
        password = ReadSecretLine("Password for " + website + ": ");
    }
    SetSiteAccount(website, username, password);
    if (PasswordsKeptInMemoryOnly()) {
        std::cerr << "quillora-cli: the user name for " << website
                  << " is saved, but its password could not be: start a desktop keyring (Secret Service)\n";
        return kExitFailure;
    }
    std::cerr << "The account for " << website << " is saved." << std::endl;
    return kExitOK;
}

int AccountVerifyCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {});
    const std::string website = WebsiteOf(parsed);
    PrepareProgram();
    const auto catalogue = LoadCatalogue(std::nullopt);
    if (!catalogue->GetUploaderNode(website)) {
        std::cerr << "quillora-cli: the catalogue " << catalogue->FileName() << " has no upload script for \""
                  << website << "\"\n";
        return kExitFailure;
    }
    std::cerr << DisplayText(Translate("cSTryingToLogin")) << std::endl;
    TMainThreadQueue mainThread;
    const TInterruptWatcher interrupts(mainThread); // before the worker's thread, which inherits it
    TServiceXMLParser worker(mainThread);
    TUploadItem item;
    item.Website = website;
    worker.InitFromTUploadItem(item);
    worker.FVerifyLogin = true;
    worker.Start();
    interrupts.Wait(
        mainThread, [&] { return worker.Finished(); }, [&] { worker.Abort(); });
    const bool accepted = worker.Result() == urOK;
    if (worker.Result() == urUploadFailed) {
        std::cerr << "quillora-cli: " << worker.LastError() << '\n';
        return kExitFailure;
    }
    std::cout << DisplayText(Translate(accepted ? "cSLoginOK" : "cSLoginIncorrect")) << '\n';
    return accepted ? kExitOK : kExitFailure;
}

int AccountForgetCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {});
    const std::string website = WebsiteOf(parsed);
    DeleteSiteKey(website);
    std::cerr << "The account and the remembered choices for " << website << " are forgotten." << std::endl;
    return kExitOK;
}

} // namespace

std::vector<TCliCommand> AccountCommands() {
    return {
        {"account set", "WEBSITE [--username U] [--password-stdin]", "save the account for a website",
         AccountSetCommand},
        {"account verify", "WEBSITE", "log in to the website with the saved account", AccountVerifyCommand},
        {"account forget", "WEBSITE", "forget the account and the remembered choices of a website",
         AccountForgetCommand},
    };
}

} // namespace quillora::cli
