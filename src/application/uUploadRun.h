#pragma once

#include "application/uRunSummary.h"
#include "application/uUploadQueue.h"
#include "common/uRunEstimate.h"
#include "settings/uSiteAccount.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace quillora {

class TMainThread;
class TServiceXMLParser;
class TUploadXMLInterface;

// The program's catalogue at the moment asked; none when the program has none.
using TCatalogueSource = std::function<std::shared_ptr<const TUploadXMLInterface>()>;

// The website's form in the catalogue says that it needs an account ("LoginRequired"); false without a
// catalogue.
bool WebsiteRequiresLogin(const TUploadXMLInterface* catalogue, const std::string& website);
// A user name and a password are saved for the website.
bool AccountSaved(const std::string& website);

// "Upload all": one pass over the queue from the first row to the last, one item at a time, each on a
// worker thread of its own. Driven by events on the main thread: Start uploads up to the first worker
// and returns; each worker's end moves the run on. Rows passed over are walked in slices, each its own
// task on the main thread, so that a long queue of finished rows never holds the window.
// The queue is saved to the autosave file only when a row has changed: before each row's upload with
// that row as interrupted (IsUploadInterrupted), which a later run passes over until the user resets
// the row, and which also holds the result of the row before; before a login question; at the end.
// Rows passed over write nothing.
// Every row's script comes from the catalogue as it was at the start: a catalogue update during the run
// changes nothing for it.
//
// When a website needs an account that is not stored, the run asks for it through OnLoginNeeded and
// waits, without blocking, until the front end calls AnswerLogin; Abort, Clear list and closing may
// come meanwhile.
class TUploadRun {
public:
    // `autosaveFile` is where the queue is saved at every step: the queue's autosave file, or the batch
    // file that the command line uploads. `catalogue` is asked at every start.
    TUploadRun(TUploadQueue& queue, TMainThread& mainThread, std::filesystem::path autosaveFile,
               TCatalogueSource catalogue);
    // Aborts a run still going and waits for its worker.
    ~TUploadRun();
    TUploadRun(const TUploadRun&) = delete;
    TUploadRun& operator=(const TUploadRun&) = delete;

    // Starts the run when the queue allows it (qaUpload); false otherwise.
    bool Start();
    // Stops the item's worker and ends the run after that row; while the run walks rows it passes
    // over, ends it before the next row. A login question still open is withdrawn as if it had been
    // cancelled.
    void Abort();
    // Abort, then `whenStopped` once the worker has stopped and the run has ended (at once when no
    // run is in progress): for a window that closes during a run.
    void AbortThen(std::function<void()> whenStopped);
    bool Running() const { return FQueue.IsUploading(); }

    // The queue's items as they are to be kept should the program end now: during an upload, its row
    // as interrupted, so that it is not sent again unasked.
    std::vector<TUploadItemPtr> ItemsToKeep() const;

    // Limits the next runs to these rows (the rows a command line names); every row when empty.
    void SetRows(const std::vector<TQueueRowPtr>& rows);
    // The rows the run expects to upload: those of its rows that are ready and not uploaded yet.
    int CountItemsToUpload() const;
    // The rows the total bar is made of: those of its rows that are neither uploaded nor waiting to be
    // edited. A row whose file or website has gone still counts, so the bar need not reach its end.
    int CountRowsOfTotalBar() const;
    // Rows attempted so far, and the rows the run expected when it started.
    int ProcessedCount() const { return FProcessedCount; }
    int TotalCount() const { return FTotalCount; }
    // Speed and time left of the current file and of the rest of the run, as of the last bytes sent.
    const TRunEstimate& Estimate() const { return FEstimate; }
    // The rows uploaded and failed so far, and whether the run was stopped; kept after its end.
    const TRunTally& Tally() const { return FTally; }

    // The account question. Without an OnLoginNeeded handler nobody can be asked (the command line
    // without a terminal): a website that needs an account then fails its row. The handler is told the
    // website and the part of its account that is stored, for the question to show; the front end
    // answers with AnswerLogin, at once or later.
    std::function<void(const std::string& website, const TSiteAccount& stored)> OnLoginNeeded;
    // The question is no longer wanted (the run was aborted meanwhile): a dialog showing it closes.
    std::function<void()> OnLoginWithdrawn;
    bool WaitingForLogin() const { return FWaitingForLogin; }
    // The question is asked again because the website refused the account given before.
    bool LoginRejected() const { return FLoginRejected; }
    // The account typed, or none for Cancel, which aborts the run. Ignored unless the run is waiting.
    void AnswerLogin(const std::optional<TLoginAnswer>& answer);

    // Told on the main thread. The run has begun, before its first row (it may end within Start).
    std::function<void()> OnStarted;
    std::function<void(const TQueueRowPtr& row)> OnRowStarted;
    std::function<void(const TQueueRowPtr& row, TUploadResult result)> OnRowFinished;
    // One of the run's rows is passed over, and why.
    std::function<void(const TQueueRowPtr& row, TRowSkip why)> OnRowSkipped;
    // Bytes of the current row's file sent so far, of its whole upload; the bars show them already.
    std::function<void(std::int64_t done, std::int64_t total)> OnBytesSent;
    // The run has ended; `error` is empty unless something outside the uploads stopped it (the autosave
    // file could not be written).
    std::function<void(const std::string& error)> OnFinished;

private:
    struct TAlive {
        bool Value = true;
    };

    // Steps over the queue from the current row until a worker is started or the run ends; after a
    // slice of rows passed over, goes on in a task of its own.
    void Step();
    void StepLater();
    // Makes the current row's worker and starts it, after asking for the account when the website
    // needs one.
    void UploadCurrentRow();
    void StartWorker();
    void WorkerFinished();
    void ApplyResult(TUploadItem& item, TUploadResult result);
    void SetRowStatus(TRowKind kind, const std::string& text);
    // Moves to the row after the current one; false at the end of the list.
    bool Advance();
    // The current row's position; none when it has left the list.
    std::optional<std::size_t> CurrentIndex();
    // Saves the queue when a row's result is not on disk yet; false, with the run finished, when that
    // fails.
    bool SaveChanges();
    // Ends the run with every result on disk.
    void FinishSaved();
    // Saves the queue with the current row as interrupted, before its upload begins: should the
    // program end before the row's result is saved, the row is not sent again unasked.
    bool AutosaveRowStarted();
    std::vector<TUploadItemPtr> ItemsWithCurrentRowInterrupted() const;
    bool Save(const std::vector<TUploadItemPtr>& items);
    void Finish(const std::string& error = {});
    bool IsChosen(const TQueueRowPtr& row) const;
    bool CanAskForLogin() const { return static_cast<bool>(OnLoginNeeded); }
    void ParserStatus(const std::string& text);
    void ParserProgress(std::int64_t done, std::int64_t total);
    void ParserResumePoint(const TResumePoint& point);
    // The sizes of the files of the run's rows after the current one that will go.
    std::int64_t BytesAfterCurrentRow() const;
    double SecondsSinceStart() const;

    TUploadQueue& FQueue;
    TMainThread& FMainThread;
    const std::filesystem::path FAutosaveFile;
    const TCatalogueSource FCatalogueSource;
    // The catalogue taken at the start, for the whole run.
    std::shared_ptr<const TUploadXMLInterface> FCatalogue;
    std::shared_ptr<TAlive> FAlive = std::make_shared<TAlive>();

    std::unordered_set<TQueueRowPtr> FChosenRows;
    TQueueRowPtr FCurrentNode;
    // Where FCurrentNode stood when last looked for: rows move seldom, so it is looked up there first.
    std::size_t FCurrentIndexHint = 0;
    // A row's result that the autosave file does not hold yet.
    bool FUnsaved = false;
    int FProcessedCount = 0;
    int FTotalCount = 0;
    int FTotalBarCount = 0;
    TRunEstimate FEstimate;
    std::chrono::steady_clock::time_point FStartedAt;
    TRunTally FTally;
    bool FAborted = false;
    std::unique_ptr<TServiceXMLParser> FParser;
    // The row's login was rejected and the user can be asked again: the same row runs once more.
    bool FRepeatRow = false;
    bool FWaitingForLogin = false;
    bool FLoginRejected = false;
    std::vector<std::function<void()>> FWhenStopped;
};

} // namespace quillora
