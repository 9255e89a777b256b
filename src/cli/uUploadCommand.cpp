/*
 * Implements the upload command. It parses the options, prepares the program, loads the catalogue
 * and the queue, and picks the rows. The queue is held for change unless this is a dry run. A dry
 * run only reports, row by row, whether the row would go and whether its website's account is
 * saved. A real run hands the rows to a TUploadRun whose callbacks feed a TRunReporter, which
 * writes text or JSON lines and counts the outcomes. The command waits until OnFinished fires or
 * Ctrl-C aborts the run, then the summary decides the exit code.
 */
#include "application/uItemState.h"
#include "application/uUploadRun.h"
#include "catalogue/uUploadXMLInterface.h"
#include "cli/uCommandTable.h"
#include "cli/uConsole.h"
#include "cli/uJson.h"
#include "cli/uQueueFile.h"
#include "cli/uRateOption.h"
#include "cli/uRowText.h"
#include "cli/uStartup.h"
#include "common/uMainThread.h"
#include "http/uUploadRate.h"
#include "localization/uLanguage.h"
#include "settings/uSiteAccount.h"

#include <algorithm>
#include <iostream>
#include <map>

namespace quillora::cli {
namespace {

// A name for a result code that scripts can rely on.
std::string ResultName(TUploadResult result) {
    switch (result) {
    case urOK:
        return "ok";
    case urLoginIncorrect:
        return "login-incorrect";
    case urGetFailed:
        return "get-failed";
    case urPostFailed:
        return "post-failed";
    case urNoVideoURL:
        return "no-video-url";
    case urAborted:
        return "aborted";
    case urUploadFailed:
        return "upload-failed";
    case urNone:
        break;
    }
    return "none";
}

// What became of a row that was run: "uploaded", "stopped" or "failed".
std::string OutcomeName(TUploadResult result) {
    // urOK means uploaded and urAborted means stopped; any other code, urNone included, counts as
    // failed.
    return result == urOK ? "uploaded" : result == urAborted ? "stopped" : "failed";
}

// The login dialog on the terminal: the account, or none to cancel the run: Ctrl-D, or Enter without a
// user name when none is stored. Enter keeps a stored user name.
std::optional<TLoginAnswer> AskForLoginOnTerminal(const std::string& website, const TSiteAccount& stored) {
    const bool named = !stored.Username.empty();
    std::cerr << "\n"
              << website << " needs an account ("
              << (named ? "Enter keeps the user name " + stored.Username + ", Ctrl-D cancels the run"
                        : "Enter without a user name or Ctrl-D cancels the run")
              << ").\nUser name" << (named ? " [" + stored.Username + "]" : "") << ": " << std::flush;
    TLoginAnswer answer;
    // getline fails at end of input (Ctrl-D), which cancels the run.
    if (!std::getline(std::cin, answer.Account.Username)) {
        return std::nullopt;
    }
    // An empty answer falls back to the stored user name; if none is stored either, the run is
    // cancelled.
    if (answer.Account.Username.empty()) {
        answer.Account.Username = stored.Username;
    }
    if (answer.Account.Username.empty()) {
        return std::nullopt;
    }
    answer.Account.Password = ReadSecretLine("Password: ");
    // A failed std::cin after the password prompt is taken as end of input and cancels, as it does
    // at the user name.
    if (!std::cin) {
        return std::nullopt;
    }
    answer.Save = AskYesNoOnTerminal("Save the password?");
    return answer;
}

// What a run tells the person or the script that started it: the results on standard output, the
// statuses and the progress line on standard error; with --json, one JSON object a line on standard
// output for every event.
class TRunReporter {
public:
    // Keeps references to the queue file and the run, which must outlive the reporter; the rows
    // are the ones the run was asked for, and Summary uses them to find rows never reported.
    TRunReporter(const TQueueFile& file, const TUploadRun& run, bool json,
                 const TUploadXMLInterface* catalogue, std::vector<TQueueRowPtr> rows)
        : FFile(file), FRun(run), FJson(json), FCatalogue(catalogue), FRows(std::move(rows)) {}

    void RowStarted(const TQueueRowPtr& row) {
        // Cleared so that the new row's first status is printed even when it matches the previous
        // row's last one.
        FLastStatus.clear();
        const TUploadItem& item = *row->Item();
        if (FJson) {
            Event(TJsonObject()
                      .Add("event", "row-started")
                      .Add("row", FFile.NumberOf(row))
                      .Add("website", item.Website)
                      .Add("file", item.Filename)
                      .Add("number", FRun.ProcessedCount() + 1)
                      .Add("count", FRun.TotalCount()));
            return;
        }
        FLine.Clear();
        const std::string line = Counter() + " row " + std::to_string(FFile.NumberOf(row)) + ": " +
                                 item.Website + ": " + FileNameShown(item.Filename);
        // On a terminal the line stays one line, as the progress line below it does.
        Chatter() << (StdErrIsTerminal() ? Shortened(line, TerminalWidth() - 1) : line) << std::endl;
    }

    void StatusChanged(const TQueueRowPtr& row) {
        const std::string status = DisplayText(row->Cells().Status);
        // The queue signals many changes to a row; only a new status text is reported, and repeats
        // are dropped.
        if (status == FLastStatus) {
            return;
        }
        FLastStatus = status;
        if (FJson) {
            Event(TJsonObject().Add("event", "status").Add("row", FFile.NumberOf(row)).Add("status", status));
        } else if (!IsFinal(row->Kind())) {
            FLine.Clear();
            Chatter() << "    " << status << std::endl;
        }
    }

    void BytesSent(const TQueueRowPtr& row, std::int64_t done, std::int64_t total,
                   const TUploadQueue& queue) {
        // Read once here so the JSON event and the progress line use the same figures.
        const int totalPercent = FRun.Estimate().RunPercent();
        const TTransferEstimate file = FRun.Estimate().CurrentFile();
        const TTransferEstimate run = FRun.Estimate().Run();
        if (FJson) {
            TJsonObject event;
            event.Add("event", "progress")
                .Add("row", FFile.NumberOf(row))
                .Add("bytes", done)
                .Add("total_bytes", total)
                .Add("file_percent", queue.CurrentFileProgress().Position)
                .Add("total_percent", totalPercent)
                .Add("bytes_per_second", file.BytesPerSecond);
            // An unknown time left is written as null, so every progress object has the same keys.
            file.SecondsLeft ? event.Add("seconds_left", *file.SecondsLeft) : event.AddNull("seconds_left");
            event.Add("run_bytes_left", FRun.Estimate().RunBytesLeft())
                .Add("run_bytes_per_second", run.BytesPerSecond);
            run.SecondsLeft ? event.Add("run_seconds_left", *run.SecondsLeft)
                            : event.AddNull("run_seconds_left");
            Event(event);
            return;
        }
        const TUploadItem& item = *row->Item();
        // The text form redraws one progress line in place; the other printing methods call
        // FLine.Clear first so that their lines do not mix with it.
        FLine.Draw({FRun.ProcessedCount() + 1, FRun.TotalCount(),
                    item.Website + ": " + FileNameShown(item.Filename), done, total, file.BytesPerSecond,
                    file.SecondsLeft, totalPercent, run.SecondsLeft});
    }

    void RowFinished(const TQueueRowPtr& row, TUploadResult result) {
        // Looked up by row pointer, so a row that finishes twice keeps one entry holding its
        // latest result.
        const auto known = std::find_if(FResults.begin(), FResults.end(),
                                        [&row](const auto& finished) { return finished.first == row; });
        if (known != FResults.end()) {
            known->second = result; // a row asked again after a refused login counts once
        } else {
            FResults.emplace_back(row, result);
        }
        const TUploadItem& item = *row->Item();
        if (FJson) {
            Event(TJsonObject()
                      .Add("event", "row-finished")
                      .Add("row", FFile.NumberOf(row))
                      .Add("outcome", OutcomeName(result))
                      .Add("result", ResultName(result))
                      .Add("status", DisplayText(item.Results.Status))
                      .Add("url", item.Results.VideoURL)
                      .Add("embed", item.Results.EmbedCode)
                      .Add("error", DisplayText(item.ErrorText)));
            return;
        }
        FLine.Clear();
        // Result lines go to standard output, while statuses and progress go to standard error
        // through Chatter, so a script can capture just the results.
        std::cout << "row " << FFile.NumberOf(row) << ": " << item.Website << ": "
                  << FileNameShown(item.Filename) << ": " << StatusText(*row) << ": "
                  << (result == urOK ? item.Results.VideoURL : DisplayText(item.ErrorText)) << std::endl;
    }

    void RowSkipped(const TQueueRowPtr& row, TRowSkip why) {
        // Recorded so that Summary does not count the row as not run.
        FSkipped.push_back(row);
        const TUploadItem& item = *row->Item();
        const std::string detail = SkipText(item, why, FCatalogue, FFile.CommandFor("reset", row));
        if (why == TRowSkip::NeedsEditing) {
            ++FNeedEditing;
        } else if (why == TRowSkip::MissingFile) {
            ++FMissing;
        } else if (why == TRowSkip::Interrupted) {
            ++FInterrupted;
        }
        // Rows uploaded before are passed over without a word unless they were asked for by number.
        if (FJson || why != TRowSkip::Uploaded || FRowsNamed) {
            PassedOver(row, RowSkipName(why), detail);
        }
    }

    // The rows the run was asked for that it never came to (it was stopped or cancelled) are told as
    // not run, then the counts.
    void Summary(const std::string& error) {
        FLine.Clear();
        std::size_t notRun = 0;
        // A row that was asked for but has neither a result nor a skip was never reached, as after
        // Ctrl-C.
        for (const auto& row : FRows) {
            if (!Reported(row)) {
                ++notRun;
                PassedOver(row, "not-run", "the run ended before this row");
            }
        }
        // Kept for AllUploaded, so AllUploaded is only right after Summary has run.
        FNotRun = notRun;
        const std::size_t uploaded = Count(urOK);
        const std::size_t stopped = Count(urAborted);
        // Every result that is neither urOK nor urAborted counts as failed: with 5 results, 3 of
        // them ok and 1 aborted, failed is 1.
        const std::size_t failed = FResults.size() - uploaded - stopped;
        if (FJson) {
            Event(TJsonObject()
                      .Add("event", "summary")
                      .Add("uploaded", uploaded)
                      .Add("failed", failed)
                      .Add("stopped", stopped)
                      .Add("need_editing", FNeedEditing)
                      .Add("missing", FMissing)
                      .Add("not_run", notRun)
                      .Add("error", error));
            return;
        }
        std::cout << uploaded << " uploaded, " << failed << " failed, " << FNeedEditing << " need editing, "
                  << FMissing << " missing";
        // Stopped and not-run counts are printed only when nonzero; the other four always are.
        if (stopped > 0) {
            std::cout << ", " << stopped << " stopped";
        }
        if (notRun > 0) {
            std::cout << ", " << notRun << " not run";
        }
        std::cout << std::endl;
    }

    // Every row the run was asked for went up (or had gone up before).
    bool AllUploaded() const {
        // Rows passed over because they were uploaded before do not spoil the result; only
        // needs-editing, missing, interrupted and not-run rows and non-OK results do.
        return Count(urOK) == FResults.size() && FNeedEditing == 0 && FMissing == 0 && FInterrupted == 0 &&
               FNotRun == 0;
    }

    void SetRowsNamed(bool named) { FRowsNamed = named; }

private:
    std::size_t Count(TUploadResult result) const {
        return static_cast<std::size_t>(std::count_if(
            FResults.begin(), FResults.end(), [result](const auto& row) { return row.second == result; }));
    }
    // A row counts as reported once it has been skipped or has finished.
    bool Reported(const TQueueRowPtr& row) const {
        return std::find(FSkipped.begin(), FSkipped.end(), row) != FSkipped.end() ||
               std::any_of(FResults.begin(), FResults.end(),
                           [&row](const auto& finished) { return finished.first == row; });
    }
    // A row the run did not upload, with the reason's name and what it means for a person.
    void PassedOver(const TQueueRowPtr& row, const std::string& reason, const std::string& detail) {
        const TUploadItem& item = *row->Item();
        if (FJson) {
            Event(TJsonObject()
                      .Add("event", "row-skipped")
                      .Add("row", FFile.NumberOf(row))
                      .Add("reason", reason)
                      .Add("website", item.Website)
                      .Add("file", item.Filename)
                      .Add("detail", detail));
            return;
        }
        FLine.Clear();
        std::cout << "row " << FFile.NumberOf(row) << ": " << item.Website << ": "
                  << FileNameShown(item.Filename) << ": " << (reason == "not-run" ? "not run: " : "skipped: ")
                  << detail << std::endl;
    }
    std::string Counter() const {
        return "[" + std::to_string(FRun.ProcessedCount() + 1) + "/" + std::to_string(FRun.TotalCount()) +
               "]";
    }
    // The row's result line tells these statuses.
    static bool IsFinal(TRowKind kind) {
        return kind == TRowKind::Uploaded || kind == TRowKind::Failed || kind == TRowKind::Stopped;
    }
    // Each JSON event is one line on standard output, flushed by endl so that a reading script
    // sees it at once.
    static void Event(const TJsonObject& event) { std::cout << event.Text() << std::endl; }

    const TQueueFile& FFile;
    const TUploadRun& FRun;
    const bool FJson;
    const TUploadXMLInterface* FCatalogue;
    const std::vector<TQueueRowPtr> FRows;
    // Set by UploadCommand after construction; when true, rows uploaded before are reported too.
    bool FRowsNamed = false;
    TProgressLine FLine;
    // The last status printed for the current row, compared in StatusChanged to drop repeats.
    std::string FLastStatus;
    std::vector<std::pair<TQueueRowPtr, TUploadResult>> FResults;
    std::vector<TQueueRowPtr> FSkipped;
    std::size_t FNotRun = 0;
    std::size_t FNeedEditing = 0;
    std::size_t FMissing = 0;
    std::size_t FInterrupted = 0;
};

// Which rows an upload would send and which it would pass over, and whether each website's account is
// there; exit code 0 when every row would go.
int DryRun(const TQueueFile& file, const std::vector<TQueueRowPtr>& rows, bool json,
           const TUploadXMLInterface& catalogue) {
    // A queue names few websites over many rows: each is looked up in the catalogue and the settings
    // once.
    struct TAccountNeeds {
        bool LoginRequired;
        bool UsernameSaved;
    };
    // Keyed by website name; the first row of a website fills in its entry.
    std::map<std::string, TAccountNeeds> websites;
    bool allGo = true;
    for (const auto& row : rows) {
        const TUploadItem& item = *row->Item();
        const TRowSkip skip = SkipReasonOf(&item);
        auto known = websites.find(item.Website);
        if (known == websites.end()) {
            known = websites
                        .emplace(item.Website, TAccountNeeds{WebsiteRequiresLogin(&catalogue, item.Website),
                                                             !SavedUsername(item.Website).empty()})
                        .first;
        }
        // Taken from the map, so later rows of the same website reuse the first lookup.
        const auto [loginRequired, usernameSaved] = known->second;
        // Rows uploaded before do not spoil the dry run; any other skip makes the exit code a
        // failure.
        allGo = allGo && (skip == TRowSkip::None || skip == TRowSkip::Uploaded);
        if (json) {
            TJsonObject event;
            // A row uploaded before is reported as row-skipped with its reason, like any other
            // skip.
            event.Add("event", skip == TRowSkip::None ? "would-upload" : "row-skipped")
                .Add("row", file.NumberOf(row))
                .Add("website", item.Website)
                .Add("file", item.Filename);
            if (skip == TRowSkip::None) {
                event.Add("login_required", loginRequired).Add("username_saved", usernameSaved);
            } else {
                event.Add("reason", RowSkipName(skip))
                    .Add("detail", SkipText(item, skip, &catalogue, file.CommandFor("reset", row)));
            }
            std::cout << event.Text() << '\n';
            continue;
        }
        std::cout << "row " << file.NumberOf(row) << ": " << item.Website << ": "
                  << FileNameShown(item.Filename) << ": ";
        if (skip != TRowSkip::None) {
            std::cout << "skipped: " << SkipText(item, skip, &catalogue, file.CommandFor("reset", row))
                      << '\n';
        } else if (!loginRequired) {
            std::cout << "would upload (no account needed)\n";
        } else {
            std::cout << "would upload "
                      << (usernameSaved
                              ? "(user name saved)"
                              : "(no account saved: asked for on a terminal, otherwise the row fails)")
                      << '\n';
        }
    }
    // Login needs do not affect the exit code; only rows that would be skipped for a reason other
    // than an earlier upload do.
    return allGo ? kExitOK : kExitFailure;
}

int UploadCommand(const TArguments& arguments) {
    const TParsedArguments parsed(
        arguments,
        {kBatchOption, {"--json", false}, {"--rows", true}, {"--dry-run", false}, {"--limit-rate", true}});
    parsed.Positionals({}, 0);
    const auto limitRate = parsed.Value("--limit-rate");
    // Parsed before any startup work, so a bad rate fails the command before the keyring, the
    // network or the queue is touched.
    const std::optional<std::int64_t> rate =
        limitRate ? std::optional(ParseRateOption(*limitRate)) : std::nullopt;
    const bool dryRun = parsed.Has("--dry-run");
    // A dry run only reads: it asks neither the keyring nor the network.
    PrepareProgram(!dryRun);
    if (rate) {
        SetMaxUploadRate(*rate); // for this run only: the setting stays as it is
    }
    const auto catalogue = LoadCatalogue(std::nullopt);
    // A real run holds the queue for change and throws TQueueHeld when another program holds it; a
    // dry run only reads.
    TQueueFile file(parsed, dryRun ? TQueueAccess::Read : TQueueAccess::Change);
    TUploadQueue& queue = file.Queue();
    // An empty queue is an error, not a run with nothing to do.
    if (queue.Count() == 0) {
        throw std::runtime_error("the queue " + file.Path().string() + " is empty");
    }
    const std::vector<TQueueRowPtr> chosen =
        parsed.Has("--rows") ? file.Rows(parsed.Values("--rows")) : queue.Rows();
    const bool json = parsed.Has("--json");
    if (dryRun) {
        return DryRun(file, chosen, json, *catalogue);
    }

    // The login prompt is posted to this queue instead of running inside the callback, and
    // interrupts.Wait below is given the same queue.
    TMainThreadQueue mainThread;
    const TInterruptWatcher interrupts(mainThread);
    // The catalogue is handed over as a function that captures the shared pointer, which keeps it
    // alive for the run.
    TUploadRun run(queue, mainThread, file.Path(), [catalogue] { return catalogue; });
    run.SetRows(chosen);
    TRunReporter reporter(file, run, json, catalogue.get(), chosen);
    reporter.SetRowsNamed(parsed.Has("--rows"));
    // Nobody can be asked without a terminal.
    if (StdInIsTerminal()) {
        run.OnLoginNeeded = [&](const std::string& website, const TSiteAccount& stored) {
            // run is captured by reference; it lives in this function until the wait below ends.
            // The answer, or nullopt to cancel, goes back through AnswerLogin.
            mainThread.Post(
                [&run, website, stored] { run.AnswerLogin(AskForLoginOnTerminal(website, stored)); });
        };
    }
    // Only changes to the row being uploaded are reported: the change's First is compared with
    // that row's index in the queue.
    const TConnection queueListener = queue.Changed.Connect([&](const TQueueChange& change) {
        if (change.Kind == TQueueChangeKind::RowChanged && queue.CurrentRow() &&
            queue.IndexOf(queue.CurrentRow().get()) == change.First) {
            reporter.StatusChanged(queue.CurrentRow());
        }
    });
    run.OnRowStarted = [&](const TQueueRowPtr& row) { reporter.RowStarted(row); };
    run.OnRowFinished = [&](const TQueueRowPtr& row, TUploadResult result) {
        reporter.RowFinished(row, result);
    };
    run.OnRowSkipped = [&](const TQueueRowPtr& row, TRowSkip why) { reporter.RowSkipped(row, why); };
    // The byte counts carry no row, so the current row is taken from the queue; when there is
    // none, nothing is drawn.
    run.OnBytesSent = [&](std::int64_t done, std::int64_t total) {
        if (queue.CurrentRow()) {
            reporter.BytesSent(queue.CurrentRow(), done, total, queue);
        }
    };
    // nullopt while the run goes on; an empty string means it ended without an error.
    std::optional<std::string> finished;
    run.OnFinished = [&](const std::string& error) { finished = error; };

    run.Start();
    // Waits until OnFinished has set finished, and calls run.Abort on an interrupt; it must not
    // return earlier, because the lines below dereference finished.
    interrupts.Wait(
        mainThread, [&] { return finished.has_value(); }, [&] { run.Abort(); });
    // The summary comes before any error is thrown, so rows never reached are still listed.
    reporter.Summary(*finished);
    if (!finished->empty()) {
        throw std::runtime_error(*finished);
    }
    // A run error is thrown before the interrupt, so it takes precedence; an interrupted run
    // throws TInterrupted even if every row went up.
    if (interrupts.Interrupted()) {
        throw TInterrupted("the run was stopped");
    }
    return reporter.AllUploaded() ? kExitOK : kExitFailure;
}

} // namespace

// The one upload entry of the command table, with its usage, summary, handler and option help.
std::vector<TCliCommand> UploadCommands() {
    return {
        {"upload", "[--rows N,M...] [--dry-run] [--json] [--limit-rate RATE] [--batch FILE]",
         "upload every ready row of the queue (or the rows named); Ctrl-C stops", UploadCommand,
         "  --rows N,M...   only these rows (numbers as list shows them)\n"
         "  --dry-run       say which rows would go, which are skipped and why, and whether a user name is "
         "saved for each website that needs an account; nothing is sent, and the keyring is not asked\n"
         "  --json          one JSON object a line for every event (docs/JSON.md)\n"
         "  --limit-rate RATE\n"
         "                  send at most RATE KiB/s, or with a suffix K, M or G (500K, 5M); 0 for no limit; "
         "for this run only, instead of the upload speed limit of the Options\n"
         "  --batch FILE    the queue's batch file instead of the autosave queue\n"
         "Ctrl-C stops the upload under way: its row is marked stopped, the rows after it are told as not "
         "run, the summary follows and the exit code is 130.\n"
         "Exit code 0 only when every row asked for went up.\n"},
    };
}

} // namespace quillora::cli
