/*
 * Runs one website's upload script from the catalogue against a single item built from the
 * command-line options, without touching the queue. The options are parsed and checked first, then
 * the item is filled, the program is prepared and the catalogue is loaded. A TServiceXMLParser
 * worker is then started on a main-thread queue, and the interrupt watcher waits on that queue
 * until the worker reports it has finished. Status and progress callbacks share one progress line,
 * which is cleared before every message and again at the end. The result, VIDEO_URL and EMBED_URL
 * are printed, and the exit code is kExitOK only when the result is urOK.
 */
#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uItemOptions.h"
#include "cli/uStartup.h"
#include "common/uMainThread.h"
#include "common/uTransferRate.h"
#include "engine/uServiceXMLParser.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <chrono>
#include <iostream>

namespace quillora::cli {
namespace {

// The options are the shared item options plus the script's own; Positionals with a count of 0
// admits no bare arguments.
int RunScriptCommand(const TArguments& arguments) {
    std::vector<TOptionSpec> options = ItemOptions();
    options.insert(options.end(), {{"--catalogue", true},
                                   {"--website", true},
                                   {"--username", true},
                                   {"--password-stdin", false},
                                   {"--verify-login", false}});
    const TParsedArguments parsed(arguments, options);
    parsed.Positionals({}, 0);
    const auto website = parsed.Value("--website");
    if (!website) {
        throw TUsageError("run-script needs --website NAME");
    }
    const bool verifyLogin = parsed.Has("--verify-login");
    // --verify-login lets the script run without a file; without it, --file is required, so a run
    // with neither fails as a usage error before anything is loaded.
    if (!verifyLogin && !parsed.Has("--file")) {
        throw TUsageError("run-script needs --file PATH (or --verify-login)");
    }
    TUploadItem item;
    item.Website = *website;
    // No form is passed, so --category and --language are stored exactly as given, without being
    // mapped through a website form's choices.
    ApplyItemOptions(parsed, item, nullptr);

    PrepareProgram();
    const auto catalogue = LoadCatalogue(parsed.Value("--catalogue"));
    const TCatalogueNode uploader = catalogue->GetUploaderNode(*website);
    // If the catalogue has no uploader node for this website, the command fails here, before any
    // worker or interrupt watcher exists.
    if (!uploader) {
        std::cerr << "quillora-cli: the catalogue " << catalogue->FileName() << " has no upload script for \""
                  << *website << "\"\n";
        return kExitFailure;
    }

    TMainThreadQueue mainThread;
    const TInterruptWatcher interrupts(mainThread);
    TServiceXMLParser worker(mainThread);
    worker.InitFromTUploadItem(item, uploader);
    // Credentials reach the script as the keywords USERNAME and PASSWORD; the password is read
    // only when --password-stdin is given.
    if (const auto username = parsed.Value("--username")) {
        worker.SetKeyword("USERNAME", *username);
    }
    if (parsed.Has("--password-stdin")) {
        worker.SetKeyword("PASSWORD", ReadSecretLine("Password for " + *website + ": "));
    }
    worker.FVerifyLogin = verifyLogin;
    TProgressLine progressLine;
    // The progress line is cleared first so that the status text does not land on top of a
    // half-drawn bar.
    worker.OnStatus = [&](const std::string& status) {
        progressLine.Clear();
        Chatter() << DisplayText(TranslateOrKey(status)) << std::endl;
    };
    TTransferRate rate;
    const auto started = std::chrono::steady_clock::now();
    worker.SetProgressHandler([&](std::int64_t done, std::int64_t total) {
        // The rate is fed the bytes done so far and the seconds since start, which it uses for its
        // speed and time-left figures.
        rate.Add(done, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        // The percentage is 0 when the total is zero or negative, and it is capped at 100. For
        // example, done 512 of total 2048 gives 25.
        const int percent = total > 0 ? static_cast<int>(std::min<std::int64_t>(100, done * 100 / total)) : 0;
        progressLine.Draw({1, 1, *website, done, total, rate.BytesPerSecond(), rate.SecondsLeft(total),
                           percent, std::nullopt});
    });
    worker.Start();
    // The second callback ends the wait once the worker has finished; the third runs on an
    // interrupt, clears the line and asks the worker to abort.
    interrupts.Wait(
        mainThread, [&] { return worker.Finished(); },
        [&] {
            progressLine.Clear();
            Chatter() << "Aborting..." << std::endl;
            worker.Abort();
        });
    progressLine.Clear();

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

// Registers run-script with its usage line, its one-line summary and its handler.
std::vector<TCliCommand> EngineCommands() {
    return {{"run-script",
             "--website NAME --file PATH [--catalogue FILE] [--title T] [--description D] [--tags K] "
             "[--category C] [--language L] [--field NAME=VALUE]... [--username U] [--password-stdin] "
             "[--verify-login]",
             "run one website's upload script for one file, as a catalogue author tries it",
             RunScriptCommand}};
}

} // namespace quillora::cli
