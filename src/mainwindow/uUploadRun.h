#pragma once

#include "mainwindow/uUploadQueue.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillora {

class TMainThread;
class TServiceXMLParser;

// The account typed into the login dialog.
struct TLoginAnswer {
    std::string Username;
    std::string Password;
};

// The login dialog, shown during a run when a website needs an account and none is known. The front
// end shows it (and stores the account when the user asks it to).
class ILoginPrompt {
public:
    virtual ~ILoginPrompt() = default;
    // False where nobody can be asked (the command line without a terminal).
    virtual bool CanAsk() const = 0;
    // The account, or none for Cancel.
    virtual std::optional<TLoginAnswer> AskForLogin(const std::string& website) = 0;
};

// "Upload all": one pass over the queue from the first row to the last, one item at a time, each on a
// worker thread of its own. Driven by events on the main thread: Start uploads up to the first worker
// and returns; each worker's end moves the run on. The queue is saved to the autosave file at every step.
class TUploadRun {
public:
    // `autosaveFile` is where the queue is saved at every step: the queue's autosave file, or the batch
    // file that the command line uploads.
    TUploadRun(TUploadQueue& queue, TMainThread& mainThread, ILoginPrompt* loginPrompt,
               std::filesystem::path autosaveFile);
    // Aborts a run still going and waits for its worker.
    ~TUploadRun();
    TUploadRun(const TUploadRun&) = delete;
    TUploadRun& operator=(const TUploadRun&) = delete;

    // Starts the run when the queue allows it (qaUpload); false otherwise.
    bool Start();
    // Acts only while an item's worker exists: stops it and ends the run after that row.
    void Abort();
    bool Running() const { return FQueue.IsUploading(); }

    // The rows the run expects to upload: not uploaded yet and not waiting to be edited.
    int CountItemsToUpload() const;

    // Told on the main thread.
    std::function<void(const TQueueRowPtr& row)> OnRowStarted;
    std::function<void(const TQueueRowPtr& row, TUploadResult result)> OnRowFinished;
    // The run has ended; `error` is empty unless something outside the uploads stopped it (the autosave
    // file could not be written).
    std::function<void(const std::string& error)> OnFinished;

private:
    struct TAlive {
        bool Value = true;
    };

    // Steps over the queue from the current row until a worker is started or the run ends.
    void Step();
    // Starts the current row's worker, after asking for the account when the website needs one.
    void UploadCurrentRow();
    void WorkerFinished();
    void ApplyResult(TUploadItem& item, TUploadResult result);
    // Moves to the row after the current one; false at the end of the list.
    bool Advance();
    // Saves the queue; false, with the run finished, when that fails.
    bool Autosave();
    void Finish(const std::string& error = {});
    bool LoginRequired(const std::string& website) const;
    bool CanAskForLogin() const { return FLoginPrompt != nullptr && FLoginPrompt->CanAsk(); }
    void ParserStatus(const std::string& text);
    void ParserProgress(std::int64_t done, std::int64_t total);

    TUploadQueue& FQueue;
    TMainThread& FMainThread;
    ILoginPrompt* FLoginPrompt;
    const std::filesystem::path FAutosaveFile;
    std::shared_ptr<TAlive> FAlive = std::make_shared<TAlive>();

    TQueueRowPtr FCurrentNode;
    int FProcessedCount = 0;
    int FTotalCount = 0;
    bool FAborted = false;
    std::unique_ptr<TServiceXMLParser> FParser;
    // The row's login was rejected and the user can be asked again: the same row runs once more.
    bool FRepeatRow = false;
};

} // namespace quillora
