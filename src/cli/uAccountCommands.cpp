/*
 * Implements the "account" commands, which save, verify, list and forget a website login. Each
 * command parses its arguments with TParsedArguments and, where a website is named, checks the
 * name against the loaded catalogue before or while touching stored accounts. Verify runs a
 * TServiceXMLParser worker in login-check mode. An interrupt watcher pumps the main-thread queue
 * until the worker finishes or Ctrl-C aborts it. AccountCommands hands the four entries to the
 * command table.
 */
#include "application/uUploadRun.h"
#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uStartup.h"
#include "common/uMainThread.h"
#include "dataentry/uWebsiteForm.h"
#include "engine/uServiceXMLParser.h"
#include "localization/uLanguage.h"
#include "settings/uSecretStore.h"
#include "settings/uSiteAccount.h"

#include <iostream>
#include <unistd.h>

namespace quillora::cli {
namespace {

std::string WebsiteOf(const TParsedArguments& parsed) {
    // One name is needed and at most one is allowed, so front() always has an element: a missing
    // name throws first.
    return parsed.Positionals({"the website NAME"}, 1).front();
}

int AccountSetCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--username", true}, {"--password-stdin", false}});
    const std::string website = WebsiteOf(parsed);
    PrepareProgram(false);
    CheckWebsiteName(*LoadCatalogue(std::nullopt), website);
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
    // When neither piped input nor a terminal supplies a password, the password stays empty and
    // only the user name is saved; account list then shows "(no password saved)".
    if (parsed.Has("--password-stdin") || ::isatty(STDIN_FILENO) == 1) {
        password = ReadSecretLine("Password for " + website + ": ");
        if (password.empty()) {
            throw std::runtime_error("the password is empty: nothing was saved");
        }
    }
    SaveSiteAccount(website, {username, password});
    // The user name was saved but the password was not, so the command still exits with a failure.
    if (PasswordsKeptInMemoryOnly()) {
        std::cerr << "quillora-cli: the user name for " << website
                  << " is saved, but its password could not be: start a desktop keyring (Secret Service)\n";
        return kExitFailure;
    }
    Chatter() << "The account for " << website << " is saved." << std::endl;
    return kExitOK;
}

int AccountVerifyCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {{"--username", true}, {"--password-stdin", false}});
    const std::string website = WebsiteOf(parsed);
    PrepareProgram();
    const auto catalogue = LoadCatalogue(std::nullopt);
    CheckWebsiteName(*catalogue, website);
    // Websites that upload without logging in are rejected before any account is looked up.
    if (!WebsiteRequiresLogin(catalogue.get(), website)) {
        throw std::runtime_error(website + " needs no account: its uploads go without logging in");
    }
    const auto username = parsed.Value("--username");
    // A user name given on the command line makes a saved account unnecessary.
    if (!username && !AccountSaved(website)) {
        throw std::runtime_error("no account is saved for " + website +
                                 ": save one with quillora-cli account set " + ShellWord(website));
    }
    // A website without an upload script is reported on standard error and exits with failure
    // rather than throwing.
    if (!catalogue->GetUploaderNode(website)) {
        std::cerr << "quillora-cli: the catalogue " << catalogue->FileName() << " has no upload script for \""
                  << website << "\"\n";
        return kExitFailure;
    }
    Chatter() << DisplayText(Translate("cSTryingToLogin")) << std::endl;
    TMainThreadQueue mainThread;
    const TInterruptWatcher interrupts(mainThread);
    TServiceXMLParser worker(mainThread);
    TUploadItem item;
    item.Website = website;
    worker.InitFromTUploadItem(item, catalogue->GetUploaderNode(website));
    // An account given here is tried instead of the saved one, and not saved.
    if (username) {
        worker.SetKeyword("USERNAME", *username);
        // Without --password-stdin the given user name is tried with an empty password.
        worker.SetKeyword("PASSWORD", parsed.Has("--password-stdin") ? ReadSecretLine("Password: ") : "");
    }
    worker.FVerifyLogin = true;
    worker.Start();
    // Pumps the main-thread queue until the worker reports Finished; an interrupt calls Abort
    // instead of killing the run.
    interrupts.Wait(
        mainThread, [&] { return worker.Finished(); }, [&] { worker.Abort(); });
    // A wrong login is an answer, not an error: it prints the translated message and exits 1.
    // Every other result throws, so main reports it with the worker's last error or, if that is
    // empty, the result's name.
    switch (worker.Result()) {
    case urOK:
        std::cout << DisplayText(Translate("cSLoginOK")) << '\n';
        return kExitOK;
    case urLoginIncorrect:
        std::cout << DisplayText(Translate("cSLoginFailed")) << '\n';
        return kExitFailure;
    default:
        throw std::runtime_error(
            website + " could not be asked: " +
            (worker.LastError().empty() ? UploadResultName(worker.Result()) : worker.LastError()));
    }
}

int AccountForgetCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {});
    const std::string website = WebsiteOf(parsed);
    // The name is checked against the catalogue only when no user name is saved, so an account
    // whose website has left the catalogue can still be forgotten.
    if (ReadSiteAccount(website).Username.empty()) {
        PrepareProgram(false);
        CheckWebsiteName(*LoadCatalogue(std::nullopt), website);
    }
    ForgetWebsite(website);
    Chatter() << "The account and the remembered choices for " << website << " are forgotten." << std::endl;
    return kExitOK;
}

int AccountListCommand(const TArguments& arguments) {
    // Accepts no positional argument; the temporary parser exists only to reject stray words and
    // options.
    TParsedArguments(arguments, {}).Positionals({}, 0);
    PrepareProgram(false);
    // Walks the catalogue's websites, so an account saved for a website that is not in the
    // catalogue is not listed.
    for (const auto& website : LoadCatalogue(std::nullopt)->GetServiceNames()) {
        const TSiteAccount account = ReadSiteAccount(website);
        if (!account.Username.empty()) {
            std::cout << website << ": " << account.Username
                      << (account.Password.empty() ? " (no password saved)" : "") << '\n';
        }
    }
    return kExitOK;
}

} // namespace

std::vector<TCliCommand> AccountCommands() {
    return {
        {"account set", "WEBSITE [--username U] [--password-stdin]", "save the account for a website",
         AccountSetCommand},
        {"account verify", "WEBSITE [--username U [--password-stdin]]",
         "log in to the website with the saved account (or the one given)", AccountVerifyCommand},
        {"account list", "", "the websites with a saved account and its user name (never a password)",
         AccountListCommand},
        {"account forget", "WEBSITE", "forget the account and the remembered choices of a website",
         AccountForgetCommand},
    };
}

} // namespace quillora::cli
