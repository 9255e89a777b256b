#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uItemOptions.h"
#include "cli/uStartup.h"
#include "common/uMainThread.h"
#include "dataentry/uDroppedFiles.h"
#include "localization/uLanguage.h"
#include "mainwindow/uItemState.h"
#include "mainwindow/uUploadQueue.h"
#include "mainwindow/uUploadRun.h"
#include "settings/uPaths.h"
#include "settings/uSettings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace quillora::cli {
namespace {

namespace fs = std::filesystem;

const TOptionSpec kBatchOption{"--batch", true};

fs::path BatchFileOf(const TParsedArguments& arguments) {
    if (const auto batch = arguments.Value("--batch")) {
        return *batch;
    }
    return GetDefaultBatchFileName();
}

// The queue of a batch file; an empty queue when the file does not exist yet.
void LoadQueue(TUploadQueue& queue, const fs::path& batch) {
    if (fs::exists(batch)) {
        queue.LoadBatch(batch);
    }
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

int AddCommand(const TArguments& arguments) {
    std::vector<TOptionSpec> options = ItemOptions();
    options.insert(options.end(), {kBatchOption, {"--website", true}});
    const TParsedArguments parsed(arguments, options);
    if (parsed.Has("--file")) {
        throw TUsageError("add takes its files as arguments, not --file");
    }
    const auto& files = parsed.Positionals(1, SIZE_MAX);
    PrepareProgram(false);
    const auto catalogue = LoadCatalogue(std::nullopt);

    std::vector<std::string> websites = parsed.Values("--website");
    if (websites.empty()) {
        // Without a selection dialog the remembered choice decides, as for a drop with the dialog off.
        websites = ChooseDropWebsites().Websites;
        websites.erase(std::remove(websites.begin(), websites.end(), std::string()), websites.end());
    }
    if (websites.empty()) {
        throw TUsageError("no website is remembered for new files: name one with --website NAME");
    }
    std::vector<std::string> paths;
    for (const auto& file : files) {
        if (!fs::is_regular_file(file)) {
            std::cerr << "quillora-cli: \"" << file << "\" is no file\n";
            return kExitFailure;
        }
        paths.push_back(fs::absolute(file).lexically_normal().string());
    }

    const fs::path batch = BatchFileOf(parsed);
    TUploadQueue queue;
    LoadQueue(queue, batch);
    // File by file, each file's rows in website order, as a drop of the files on the queue makes them.
    for (const auto& path : paths) {
        for (const auto& website : websites) {
            auto item = std::make_shared<TUploadItem>(DroppedItem(path, website));
            ApplyItemOptions(parsed, *item);
            std::string reason;
            CompleteDroppedItem(*item, *catalogue, &reason);
            const auto row = queue.AppendItem(item);
            std::cout << website << ": " << FileNamePart(path) << ": " << DisplayText(row->Cells().Status);
            if (!reason.empty()) {
                std::cout << " (" << DisplayText(reason) << ")";
            }
            std::cout << '\n';
        }
    }
    queue.SaveBatch(batch);
    return kExitOK;
}

int ListCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption});
    parsed.Positionals(0, 0);
    PrepareProgram(false);
    TUploadQueue queue;
    LoadQueue(queue, BatchFileOf(parsed));
    std::size_t number = 0;
    for (const auto& row : queue.Rows()) {
        const TQueueCells& cells = row->Cells();
        std::printf("%3zu  %-20s %-32s %10s  %s\n", ++number, cells.Website.c_str(),
                    FileNamePart(cells.Filename).c_str(), cells.FileSize.c_str(),
                    DisplayText(cells.Status).c_str());
        if (!cells.VideoURL.empty()) {
            std::printf("     %s\n", cells.VideoURL.c_str());
        }
    }
    return kExitOK;
}

int ReportCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption});
    parsed.Positionals(0, 0);
    PrepareProgram(false);
    TUploadQueue queue;
    LoadQueue(queue, BatchFileOf(parsed));
    for (const auto& line : queue.GenerateReport()) {
        std::cout << line << '\n';
    }
    return kExitOK;
}

// The login dialog on the terminal: the account, or none when the user gives no user name.
std::optional<TLoginAnswer> AskForLoginOnTerminal(const std::string& website) {
    std::cerr << "\n"
              << website << " needs an account (an empty user name cancels the run).\n"
              << "User name [" << GetSiteUsername(website) << "]: " << std::flush;
    TLoginAnswer answer;
    if (!std::getline(std::cin, answer.Username)) {
        return std::nullopt;
    }
    if (answer.Username.empty()) {
        answer.Username = GetSiteUsername(website);
    }
    if (answer.Username.empty()) {
        return std::nullopt;
    }
    answer.Password = ReadSecretLine("Password: ");
    std::cerr << "Save the password? [y/N] " << std::flush;
    std::string save;
    std::getline(std::cin, save);
    answer.Save = save == "y" || save == "Y";
    return answer;
}

// What a run tells the person or the script that started it.
class TRunReporter {
public:
    TRunReporter(TUploadQueue& queue, bool json)
        : FQueue(queue), FJson(json), FBars(!json && StdErrIsTerminal()) {}

    void RowStarted(const TQueueRowPtr& row) {
        if (std::find(FStartedRows.begin(), FStartedRows.end(), row) == FStartedRows.end()) {
            FStartedRows.push_back(row);
        }
        const std::size_t number = RowNumber(row);
        if (FJson) {
            std::cout << "{\"event\":\"row-started\",\"row\":" << number
                      << ",\"website\":" << JsonString(row->Item()->Website)
                      << ",\"file\":" << JsonString(row->Item()->Filename) << "}" << std::endl;
        } else {
            EndBars();
            std::cerr << "[" << number << "/" << FQueue.Count() << "] " << row->Item()->Website << ": "
                      << FileNamePart(row->Item()->Filename) << std::endl;
        }
    }

    void StatusChanged(const TQueueRowPtr& row) {
        const std::string status = DisplayText(row->Cells().Status);
        if (FJson) {
            std::cout << "{\"event\":\"status\",\"row\":" << RowNumber(row)
                      << ",\"status\":" << JsonString(status) << "}" << std::endl;
        } else if (status != FLastStatus) {
            EndBars();
            std::cerr << "    " << status << std::endl;
        }
        FLastStatus = status;
    }

    void Progress() {
        const TProgressBar& current = FQueue.CurrentFileProgress();
        const TProgressBar& total = FQueue.TotalProgress();
        if (FJson) {
            std::cout << "{\"event\":\"progress\",\"file_percent\":" << current.Position
                      << ",\"total_percent\":"
                      << (total.Maximum > 0 ? total.Position * 100 / total.Maximum : 0) << "}" << std::endl;
        } else if (FBars) {
            std::cerr << "\r" << ProgressBarText("file ", current.Position, current.Maximum) << "   "
                      << ProgressBarText("total", total.Position, total.Maximum) << std::flush;
            FBarsShown = true;
        }
    }

    void RowFinished(const TQueueRowPtr& row, TUploadResult result) {
        const TUploadItem& item = *row->Item();
        if (FJson) {
            std::cout << "{\"event\":\"row-finished\",\"row\":" << RowNumber(row)
                      << ",\"result\":" << JsonString(UploadResultName(result))
                      << ",\"status\":" << JsonString(DisplayText(item.Results.Status))
                      << ",\"url\":" << JsonString(item.Results.VideoURL)
                      << ",\"embed\":" << JsonString(item.Results.EmbedCode)
                      << ",\"error\":" << JsonString(DisplayText(item.ErrorText)) << "}" << std::endl;
        } else {
            EndBars();
            if (result == urOK) {
                std::cerr << "    " << item.Results.VideoURL << std::endl;
            } else if (!item.ErrorText.empty()) {
                std::cerr << "    " << DisplayText(item.ErrorText) << std::endl;
            }
        }
    }

    void Summary(const std::string& error) {
        EndBars();
        const std::size_t uploaded = Uploaded();
        const std::size_t failed = FStartedRows.size() - uploaded;
        if (FJson) {
            std::cout << "{\"event\":\"summary\",\"uploaded\":" << uploaded << ",\"failed\":" << failed
                      << ",\"error\":" << JsonString(error) << "}" << std::endl;
        } else {
            std::cerr << uploaded << " uploaded, " << failed << " failed" << std::endl;
        }
    }

    // Every row the run tried ended with the "cSOK" text (a row whose login was refused and that then
    // succeeded counts once, as a success).
    bool AllSucceeded() const { return Uploaded() == FStartedRows.size(); }

private:
    std::size_t Uploaded() const {
        const std::string ok = Translate("cSOK");
        return static_cast<std::size_t>(
            std::count_if(FStartedRows.begin(), FStartedRows.end(),
                          [&](const auto& row) { return IsStatus(row->Item()->Results.Status, ok); }));
    }
    std::size_t RowNumber(const TQueueRowPtr& row) const { return FQueue.IndexOf(row.get()).value_or(0) + 1; }
    void EndBars() {
        if (FBarsShown) {
            std::cerr << '\n';
            FBarsShown = false;
        }
    }

    TUploadQueue& FQueue;
    const bool FJson;
    const bool FBars;
    bool FBarsShown = false;
    std::string FLastStatus;
    std::vector<TQueueRowPtr> FStartedRows;
};

int UploadCommand(const TArguments& arguments) {
    const TParsedArguments parsed(arguments, {kBatchOption, {"--json", false}});
    parsed.Positionals(0, 0);
    PrepareProgram();
    LoadCatalogue(std::nullopt);
    const fs::path batch = BatchFileOf(parsed);
    TUploadQueue queue;
    LoadQueue(queue, batch);
    if (queue.Count() == 0) {
        std::cerr << "quillora-cli: the queue " << batch << " is empty\n";
        return kExitFailure;
    }

    TMainThreadQueue mainThread;
    const TInterruptWatcher interrupts(mainThread); // before the workers' threads, which inherit it
    TUploadRun run(queue, mainThread, batch);
    // Nobody can be asked without a terminal.
    if (::isatty(STDIN_FILENO) == 1) {
        run.OnLoginNeeded = [&](const std::string& website) {
            mainThread.Post([&run, website] { run.AnswerLogin(AskForLoginOnTerminal(website)); });
        };
    }
    TRunReporter reporter(queue, parsed.Has("--json"));
    const TConnection queueListener = queue.Changed.Connect([&](const TQueueChange& change) {
        if (change.Kind == TQueueChangeKind::ProgressChanged) {
            reporter.Progress();
        } else if (change.Kind == TQueueChangeKind::RowChanged && queue.CurrentRow() &&
                   queue.IndexOf(queue.CurrentRow().get()) == change.First) {
            reporter.StatusChanged(queue.CurrentRow());
        }
    });
    run.OnRowStarted = [&](const TQueueRowPtr& row) { reporter.RowStarted(row); };
    run.OnRowFinished = [&](const TQueueRowPtr& row, TUploadResult result) {
        reporter.RowFinished(row, result);
    };
    std::optional<std::string> finished;
    run.OnFinished = [&](const std::string& error) { finished = error; };

    run.Start();
    interrupts.Wait(
        mainThread, [&] { return finished.has_value(); }, [&] { run.Abort(); });
    reporter.Summary(*finished);
    if (!finished->empty()) {
        std::cerr << "quillora-cli: " << *finished << '\n';
        return kExitFailure;
    }
    return reporter.AllSucceeded() ? kExitOK : kExitFailure;
}

} // namespace

std::vector<TCliCommand> QueueCommands() {
    return {
        {"add",
         "FILE... [--website NAME]... [--title T] [--description D] [--tags K] [--category C] [--language L] "
         "[--field NAME=VALUE]... [--batch FILE]",
         "add files to the queue, a row for each file and website", AddCommand},
        {"list", "[--batch FILE]", "show the queue", ListCommand},
        {"upload", "[--batch FILE] [--json]", "upload every ready row of the queue", UploadCommand},
        {"report", "[--batch FILE]", "the links of the uploaded videos as HTML lines", ReportCommand},
    };
}

} // namespace quillora::cli
