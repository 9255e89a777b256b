#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uItemOptions.h"
#include "cli/uStartup.h"
#include "common/uMainThread.h"
#include "engine/uServiceXMLParser.h"
#include "localization/uLanguage.h"

#include <iostream>

namespace quillora::cli {
namespace {

int RunScriptCommand(const TArguments& arguments) {
    std::vector<TOptionSpec> options = ItemOptions();
    options.insert(options.end(), {{"--catalogue", true},
                                   {"--website", true},
                                   {"--username", true},
                                   {"--password-stdin", false},
                                   {"--verify-login", false}});
    const TParsedArguments parsed(arguments, options);
    parsed.Positionals(0, 0);
    const auto website = parsed.Value("--website");
    if (!website) {
        throw TUsageError("run-script needs --website NAME");
    }
    const bool verifyLogin = parsed.Has("--verify-login");
    if (!verifyLogin && !parsed.Has("--file")) {
        throw TUsageError("run-script needs --file PATH (or --verify-login)");
    }
    TUploadItem item;
    item.Website = *website;
    ApplyItemOptions(parsed, item);

    PrepareProgram();
    const auto catalogue = LoadCatalogue(parsed.Value("--catalogue"));
    const TCatalogueNode uploader = catalogue->GetUploaderNode(*website);
    if (!uploader) {
        std::cerr << "quillora-cli: the catalogue " << catalogue->FileName() << " has no upload script for \""
                  << *website << "\"\n";
        return kExitFailure;
    }

    TMainThreadQueue mainThread;
    const TInterruptWatcher interrupts(mainThread); // before the worker's thread, which inherits it
    TServiceXMLParser worker(mainThread);
    worker.InitFromTUploadItem(item, uploader);
    if (const auto username = parsed.Value("--username")) {
        worker.SetKeyword("USERNAME", *username);
    }
    if (parsed.Has("--password-stdin")) {
        worker.SetKeyword("PASSWORD", ReadSecretLine("Password for " + *website + ": "));
    }
    worker.FVerifyLogin = verifyLogin;
    const bool terminal = StdErrIsTerminal();
    bool barShown = false;
    worker.OnStatus = [&](const std::string& status) {
        if (barShown) {
            std::cerr << '\n';
            barShown = false;
        }
        std::cerr << DisplayText(TranslateOrKey(status)) << std::endl;
    };
    if (terminal) {
        worker.SetProgressHandler([&](std::int64_t done, std::int64_t total) {
            std::cerr << '\r' << ProgressBarText("Uploading", done, total) << std::flush;
            barShown = true;
        });
    }
    worker.Start();
    interrupts.Wait(
        mainThread, [&] { return worker.Finished(); },
        [&] {
            std::cerr << "\nAborting..." << std::endl;
            worker.Abort();
        });
    if (barShown) {
        std::cerr << '\n';
    }

    const TUploadResult result = worker.Result();
    std::cout << "Result: " << UploadResultName(result) << '\n'
              << "VIDEO_URL: " << worker.GetKeyword("VIDEO_URL") << '\n'
              << "EMBED_URL: " << worker.GetKeyword("EMBED_URL") << '\n';
    // A refused upload attempt leaves its error behind even when a later attempt succeeds.
    if (result != urOK && !worker.LastError().empty()) {
        std::cout << "Error: " << worker.LastError() << '\n';
    }
    return result == urOK ? kExitOK : kExitFailure;
}

} // namespace

std::vector<TCliCommand> EngineCommands() {
    return {{"run-script",
             "--website NAME --file PATH [--catalogue FILE] [--title T] [--description D] [--tags K] "
             "[--category C] [--language L] [--field NAME=VALUE]... [--username U] [--password-stdin] "
             "[--verify-login]",
             "run one website's upload script for one file, as a catalogue author tries it",
             RunScriptCommand}};
}

} // namespace quillora::cli
