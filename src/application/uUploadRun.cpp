#include "application/uUploadRun.h"

#include "application/uItemState.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "diagnostics/uDebug.h"
#include "engine/uServiceXMLParser.h"
#include "localization/uLanguage.h"
#include "settings/uSiteAccount.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillora {

namespace {

// Rows passed over in one task of the main thread: a few milliseconds of work, so that input waits for
// no walk over a long queue.
constexpr int kRowsPerSlice = 256;

} // namespace

TUploadRun::TUploadRun(TUploadQueue& queue, TMainThread& mainThread, std::filesystem::path autosaveFile,
                       TCatalogueSource catalogue)
    : FQueue(queue), FMainThread(mainThread), FAutosaveFile(std::move(autosaveFile)),
      FCatalogueSource(std::move(catalogue)) {}

TUploadRun::~TUploadRun() {
    FAlive->Value = false;
    if (FParser) {
        FParser->Abort();
        FParser.reset();
    }
    if (FQueue.IsUploading()) {
        FQueue.EndRun();
    }
}

int TUploadRun::CountItemsToUpload() const {
    int count = 0;
    for (const auto& row : FQueue.Rows()) {
        if (IsChosen(row) && SkipReasonOf(row->Item().get()) == TRowSkip::None) {
            ++count;
        }
    }
    return count;
}

int TUploadRun::CountRowsOfTotalBar() const {
    return static_cast<int>(
        std::count_if(FQueue.Rows().begin(), FQueue.Rows().end(), [this](const auto& row) {
            return IsChosen(row) && CountsInTotalBar(row->Item().get());
        }));
}

bool TUploadRun::Start() {
    if (!FQueue.IsEnabled(qaUpload)) {
        return false;
    }
    const auto catalogue = FCatalogueSource();
    FCatalogue = catalogue ? catalogue->Snapshot() : nullptr;
    FProcessedCount = 0;
    FTotalCount = CountItemsToUpload();
    FTotalBarCount = CountRowsOfTotalBar();
    FEstimate = {};
    FStartedAt = std::chrono::steady_clock::now();
    FTally = {};
    FAborted = false;
    FRepeatRow = false;
    FUnsaved = false;
    FQueue.BeginRun([this] { Abort(); });
    FCurrentNode = FQueue.Rows().front();
    FCurrentIndexHint = 0;
    FQueue.SetCurrentRow(FCurrentNode);
    if (OnStarted) {
        OnStarted();
    }
    Step();
    return true;
}

void TUploadRun::Abort() {
    if (!FParser) {
        // Between two slices of rows passed over: the next slice ends the run.
        if (Running()) {
            FAborted = true;
            FQueue.ResetProgressPositions();
        }
        return;
    }
    if (FParser->Finished()) {
        return;
    }
    FAborted = true;
    FParser->Abort();
    FQueue.ResetProgressPositions();
    if (FWaitingForLogin) {
        FWaitingForLogin = false;
        if (OnLoginWithdrawn) {
            OnLoginWithdrawn();
        }
        StartWorker();
    }
}

void TUploadRun::AbortThen(std::function<void()> whenStopped) {
    if (!Running()) {
        whenStopped();
        return;
    }
    FWhenStopped.push_back(std::move(whenStopped));
    Abort();
}

void TUploadRun::AnswerLogin(const std::optional<TLoginAnswer>& answer) {
    if (!FWaitingForLogin) {
        return;
    }
    FWaitingForLogin = false;
    FLoginRejected = false;
    if (answer) {
        if (answer->Save) {
            try {
                SaveSiteAccount(FCurrentNode->Item()->Website, answer->Account);
            } catch (const std::exception& error) {
                // The row still uploads with the account typed; only keeping it failed.
                DebugLog(error.what());
            }
        }
        FParser->SetKeyword("USERNAME", answer->Account.Username);
        FParser->SetKeyword("PASSWORD", answer->Account.Password);
    } else {
        // Cancel: the worker is stopped before it starts, so it sends nothing.
        FAborted = true;
        FParser->Abort();
        FQueue.ResetProgressPositions();
    }
    StartWorker();
}

void TUploadRun::Step() {
    for (int walked = 0;; ++walked) {
        // A cleared list takes the current row with it: there is nothing left to go on with.
        if (FAborted || !CurrentIndex()) {
            FinishSaved();
            return;
        }
        if (walked == kRowsPerSlice) {
            // The window shows where the walk is, and no action may take that row away meanwhile.
            FQueue.SetCurrentRow(FCurrentNode);
            StepLater();
            return;
        }
        if (IsChosen(FCurrentNode)) {
            const TRowSkip skip = SkipReasonOf(FCurrentNode->Item().get());
            if (skip == TRowSkip::None) {
                UploadCurrentRow();
                return;
            }
            if (OnRowSkipped) {
                OnRowSkipped(FCurrentNode, skip);
            }
        }
        if (!Advance()) {
            FinishSaved();
            return;
        }
    }
}

void TUploadRun::StepLater() {
    FMainThread.Post([this, alive = FAlive] {
        if (alive->Value && Running() && !FParser) {
            Step();
        }
    });
}

void TUploadRun::UploadCurrentRow() {
    FQueue.SetCurrentRow(FCurrentNode);
    const TUploadItem& item = *FCurrentNode->Item();
    FParser = std::make_unique<TServiceXMLParser>(FMainThread);
    FParser->InitFromTUploadItem(item,
                                 FCatalogue ? FCatalogue->GetUploaderNode(item.Website) : TCatalogueNode{});
    FParser->OnStatus = [this](const std::string& status) { ParserStatus(status); };
    FParser->SetProgressHandler(
        [this](std::int64_t done, std::int64_t total) { ParserProgress(done, total); });
    FParser->OnResumePoint = [this](const TResumePoint& point) { ParserResumePoint(point); };
    // The worker's last notification; the worker is freed only after it has been delivered.
    FParser->OnFinished = [this, alive = FAlive] {
        FMainThread.Post([this, alive] {
            if (alive->Value) {
                WorkerFinished();
            }
        });
    };
    // The worker has the stored account in its keywords.
    const TSiteAccount stored{FParser->GetKeyword("USERNAME"), FParser->GetKeyword("PASSWORD")};
    if (CanAskForLogin() && WebsiteRequiresLogin(FCatalogue.get(), item.Website) && !stored.Complete()) {
        // The question may stay open for long: the row before it is on disk meanwhile.
        if (!SaveChanges()) {
            FParser.reset();
            return;
        }
        FWaitingForLogin = true;
        OnLoginNeeded(item.Website, stored);
        return;
    }
    StartWorker();
}

void TUploadRun::StartWorker() {
    // A worker aborted before its start sends nothing; any other sends only once the file says so.
    if (!FAborted && !AutosaveRowStarted()) {
        FParser.reset();
        return;
    }
    FEstimate.FileStarted(FileSizeOf(FCurrentNode->Item()->Filename), BytesAfterCurrentRow(),
                          SecondsSinceStart());
    if (OnRowStarted) {
        OnRowStarted(FCurrentNode);
    }
    FParser->Start();
}

void TUploadRun::WorkerFinished() {
    const TUploadResult result = FParser->Result();
    const TQueueRowPtr row = FCurrentNode;
    TUploadItem& item = *row->Item();
    item.Results.VideoURL = FParser->GetKeyword("VIDEO_URL");
    item.Results.EmbedCode = FParser->GetKeyword("EMBED_URL");
    item.Resume = FParser->ResumePoint();
    FQueue.ShowItem(row);
    ApplyResult(item, result);
    FUnsaved = true;
    FParser.reset();
    if (OnRowFinished) {
        OnRowFinished(row, result);
    }
    if (FRepeatRow) {
        FRepeatRow = false;
        Step();
        return;
    }
    FTally.Count(result);
    ++FProcessedCount;
    // The row's result goes to disk with the next row's start, or at the end of the run.
    if (!Advance()) {
        FinishSaved();
        return;
    }
    Step();
}

void TUploadRun::ApplyResult(TUploadItem& item, TUploadResult result) {
    const auto fail = [&](const std::string& errorText) {
        item.ErrorText = errorText;
        SetRowStatus(TRowKind::Failed, Translate("cSError"));
    };
    switch (result) {
    case urOK:
        item.ErrorText.clear();
        SetRowStatus(TRowKind::Uploaded, Translate("cSOK"));
        break;
    case urLoginIncorrect:
        ClearSitePassword(item.Website);
        fail(Translate("cSLoginFailed"));
        // Only a new account typed by the user is worth another attempt; without one the website
        // would be asked with the same rejected account for ever.
        FRepeatRow = !FAborted && WebsiteRequiresLogin(FCatalogue.get(), item.Website) && CanAskForLogin();
        FLoginRejected = FRepeatRow;
        break;
    case urGetFailed:
        fail(Translate("cSGETFailed"));
        break;
    case urPostFailed:
        fail(Translate("cSPOSTFailed"));
        break;
    case urNoVideoURL:
        fail(Translate("cSFailedGetURL"));
        break;
    case urAborted:
        SetRowStatus(TRowKind::Stopped, Translate("cSTerminated"));
        break;
    case urUploadFailed:
        fail(FParser->LastError());
        break;
    case urNone:
        break;
    }
}

bool TUploadRun::Advance() {
    const auto index = CurrentIndex();
    if (!index || *index + 1 >= FQueue.Count()) {
        return false;
    }
    FCurrentIndexHint = *index + 1;
    FCurrentNode = FQueue.Rows()[FCurrentIndexHint];
    return true;
}

std::optional<std::size_t> TUploadRun::CurrentIndex() {
    const auto& rows = FQueue.Rows();
    if (FCurrentIndexHint < rows.size() && rows[FCurrentIndexHint] == FCurrentNode) {
        return FCurrentIndexHint;
    }
    const auto index = FQueue.IndexOf(FCurrentNode.get());
    if (index) {
        FCurrentIndexHint = *index;
    }
    return index;
}

bool TUploadRun::SaveChanges() {
    return !FUnsaved || Save(FQueue.Items());
}

void TUploadRun::FinishSaved() {
    // Saved once more, so that the last row's result is not lost if the program ends abruptly.
    if (SaveChanges()) {
        Finish();
    }
}

std::vector<TUploadItemPtr> TUploadRun::ItemsWithCurrentRowInterrupted() const {
    std::vector<TUploadItemPtr> items = FQueue.Items();
    std::replace(items.begin(), items.end(), FCurrentNode->Item(),
                 InterruptedUploadItem(*FCurrentNode->Item()));
    return items;
}

std::vector<TUploadItemPtr> TUploadRun::ItemsToKeep() const {
    const bool uploading = FParser && FCurrentNode && !FWaitingForLogin && FQueue.IndexOf(FCurrentNode.get());
    return uploading ? ItemsWithCurrentRowInterrupted() : FQueue.Items();
}

bool TUploadRun::AutosaveRowStarted() {
    return Save(ItemsWithCurrentRowInterrupted());
}

void TUploadRun::ParserResumePoint(const TResumePoint& point) {
    TUploadItem& item = *FCurrentNode->Item();
    const bool newSession = point.Session != item.Resume.Session;
    item.Resume = point;
    if (!newSession) {
        return;
    }
    // A new session goes to disk at once, so that a run after any kind of stop sends only the rest. The
    // upload goes on if that fails; the row's end is saved as always.
    try {
        SaveBatchFile(FAutosaveFile, ItemsWithCurrentRowInterrupted());
    } catch (const std::exception& error) {
        DebugLog(error.what());
    }
}

bool TUploadRun::Save(const std::vector<TUploadItemPtr>& items) {
    try {
        SaveBatchFile(FAutosaveFile, items);
        FUnsaved = false;
        return true;
    } catch (const std::exception& error) {
        Finish(error.what());
        return false;
    }
}

void TUploadRun::Finish(const std::string& error) {
    if (!error.empty()) {
        DebugLog(error);
    }
    FTally.Stopped = FAborted;
    FAborted = false;
    FRepeatRow = false;
    FLoginRejected = false;
    FCurrentNode.reset();
    FCatalogue.reset();
    FQueue.EndRun();
    if (OnFinished) {
        OnFinished(error);
    }
    for (const auto& whenStopped : std::exchange(FWhenStopped, {})) {
        whenStopped();
    }
}

void TUploadRun::SetRows(const std::vector<TQueueRowPtr>& rows) {
    FChosenRows = {rows.begin(), rows.end()};
}

bool TUploadRun::IsChosen(const TQueueRowPtr& row) const {
    return FChosenRows.empty() || FChosenRows.contains(row);
}

bool AccountSaved(const std::string& website) {
    return ReadSiteAccount(website).Complete();
}

bool WebsiteRequiresLogin(const TUploadXMLInterface* catalogue, const std::string& website) {
    if (!catalogue) {
        return false;
    }
    try {
        const TCatalogueNode form = catalogue->GetFormBuilderNode(website);
        return AsciiLower(GetAttributeValue(form.Node, "LoginRequired", "false")) == "true";
    } catch (const ECatalogueError&) {
        return false;
    }
}

void TUploadRun::ParserStatus(const std::string& text) {
    SetRowStatus(TRowKind::InProgress, TranslateOrKey(text));
}

void TUploadRun::SetRowStatus(TRowKind kind, const std::string& text) {
    if (FCurrentNode) {
        FQueue.SetStatus(FCurrentNode, kind, text);
    }
}

void TUploadRun::ParserProgress(std::int64_t done, std::int64_t total) {
    // A figure the worker sent before it heard of the abort would bring back the bars just emptied.
    if (FAborted) {
        return;
    }
    TProgressBar current = FQueue.CurrentFileProgress();
    TProgressBar whole = FQueue.TotalProgress();
    current.Minimum = 0;
    whole.Minimum = 0;
    if (total > 0) {
        current.Maximum = 100;
        whole.Maximum = FTotalBarCount * 100;
        // Rounded to the nearest whole percent, halves to even.
        current.Position =
            static_cast<int>(std::nearbyint(static_cast<double>(done) / static_cast<double>(total) * 100.0));
    }
    // A session may report more bytes than it announced, and a row added during the run is uploaded
    // beyond the count made at the start: the bars never run past their ends.
    current.Position = std::clamp(current.Position, current.Minimum, current.Maximum);
    whole.Position = std::clamp(FProcessedCount * 100 + current.Position, whole.Minimum, whole.Maximum);
    FEstimate.BytesSent(done, total, SecondsSinceStart());
    FQueue.SetProgress(current, whole);
    if (OnBytesSent) {
        OnBytesSent(done, total);
    }
}

std::int64_t TUploadRun::BytesAfterCurrentRow() const {
    const auto current = FQueue.IndexOf(FCurrentNode.get());
    if (!current) {
        return 0;
    }
    std::int64_t bytes = 0;
    const auto& rows = FQueue.Rows();
    for (std::size_t i = *current + 1; i < rows.size(); ++i) {
        if (IsChosen(rows[i]) && SkipReasonOf(rows[i]->Item().get()) == TRowSkip::None) {
            bytes += FileSizeOf(rows[i]->Item()->Filename);
        }
    }
    return bytes;
}

double TUploadRun::SecondsSinceStart() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartedAt).count();
}

} // namespace quillora
