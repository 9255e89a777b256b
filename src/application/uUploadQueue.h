#pragma once

#include "application/uBatchFile.h"
#include "application/uItemState.h"
#include "common/uSignal.h"
#include "engine/uTypes.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillora {

// What a row shows; ShowItem fills it from the row's item.
struct TQueueCells {
    std::string Website;
    std::string Filename; // the full path; a view shows FileNamePart of it
    std::string Title;
    std::string FileSize; // "1464 kb"
    std::string Status;   // the item's status, or the ready or edit-first text while that is empty
    std::string EmbedCode;
    std::string VideoURL;
    std::string Duration; // "1:02:03", "—" for no video, empty until the file has been probed
};

// One row of the queue. It shares its item with whoever else holds it (an upload in progress), so
// the item outlives a row removed during a run.
class TQueueRow {
public:
    explicit TQueueRow(TUploadItemPtr item) : FItem(std::move(item)) {}

    const TUploadItemPtr& Item() const { return FItem; }
    const TQueueCells& Cells() const { return FCells; }
    // What the row's status cell says: the kind set with the status, or ready or edit-first for an
    // item without a status.
    TRowKind Kind() const { return FKind; }

private:
    friend class TUploadQueue;

    TUploadItemPtr FItem;
    TQueueCells FCells;
    TRowKind FKind = TRowKind::Ready;
};

using TQueueRowPtr = std::shared_ptr<TQueueRow>;

// The rows a front end points at: the focused row and the selected ones. The view owns them (a list
// control's selection, or the row numbers of a command) and hands them to each action.
struct TQueueSelection {
    TQueueRowPtr Focused;
    std::vector<TQueueRowPtr> Selected;

    // One row, focused and selected.
    static TQueueSelection Of(const TQueueRowPtr& row) { return {row, {row}}; }
};

// The actions of the queue, for IsEnabled.
enum TQueueAction {
    qaAdd,
    qaEdit,
    qaRemove,
    qaReset,
    qaMoveUp,
    qaMoveDown,
    qaClearList,
    qaSelectAll,
    qaUnselectAll,
    qaUpload,
    qaAbort,
    qaLoadBatch,
    qaSaveBatch,
    qaShowProperties,
    qaShowError,
    qaCopyURL,
    qaOpenURLInBrowser,
    qaGenerateReport,
};

enum class TQuestionKind { Confirmation, Warning };

// Yes/No questions asked before rows are removed; the front end shows them. The text is UTF-8.
class IQueueQuestions {
public:
    virtual ~IQueueQuestions() = default;
    virtual bool AskYesNo(TQuestionKind kind, const std::string& text) = 0;
};

// The desktop's clipboard and web browser.
class IDesktopServices {
public:
    virtual ~IDesktopServices() = default;
    virtual void CopyToClipboard(const std::string& text) = 0;
    virtual void OpenWebAddress(const std::string& url) = 0;
};

// True for an http or https address (surrounding blanks dropped). Only such addresses open in the
// browser or become links in the links report.
bool IsWebAddress(const std::string& url);

// Opens `url` in the browser when it is an http or https address (surrounding blanks dropped).
// Other texts, which come from websites and batch files, are never handed to the desktop: it would
// open local files and programs as readily. Answers whether the browser was asked.
bool OpenVideoURL(const std::string& url, IDesktopServices& desktop);

// A progress bar's figures.
struct TProgressBar {
    int Minimum = 0;
    int Maximum = 100;
    int Position = 0;
    // How far the bar is, from 0 to 1; 0 for a bar without a range.
    double Fraction() const;
    bool operator==(const TProgressBar&) const = default;
};

// What the properties dialog shows of the focused row.
struct TItemProperties {
    std::string VideoURL;
    std::string EmbedCode;
    TUploadItemPtr Item;
};

// What changed in the queue, for a view that follows it. Insertions, removals, moves and resets are
// announced before and after they happen, so a view can hold no rows of its own: before the
// "AboutTo" notice the rows are as they were, after the other one as they are now.
enum class TQueueChangeKind {
    RowsAboutToBeInserted, // Count rows will be inserted at First
    RowsInserted,          // Count rows from First are new
    RowsAboutToBeRemoved,  // Count rows from First will go
    RowsRemoved,           // Count rows from First, as the rows stood just before, are gone
    RowsAboutToBeSwapped,  // row First and the row below it will change places
    RowsSwapped,           // row First and the row below it changed places
    QueueAboutToBeReset,   // every row will be replaced
    QueueReset,            // every row replaced
    RowChanged,            // the cells of row First
    ProgressChanged,       // the progress bars
    RunStateChanged,       // a run started or ended, or moved on to another row
};

struct TQueueChange {
    TQueueChangeKind Kind;
    std::size_t First = 0;
    std::size_t Count = 0;
    bool operator==(const TQueueChange&) const = default;
};

// The upload queue without windows: the rows in order, the state that a run keeps on the queue, and
// every action of the queue as an operation on the rows a front end points at, which does nothing (and
// answers false or none) while its action is disabled. Used on the main thread only. A front end
// re-evaluates IsEnabled after every change it is told of and whenever its selection changes.
class TUploadQueue {
public:
    // Every change of rows, cells, progress and run state.
    TSignal<TQueueChange> Changed;

    // Rows in list order.
    const std::vector<TQueueRowPtr>& Rows() const { return FRows; }
    std::size_t Count() const { return FRows.size(); }
    // The position of a row; none when it is not (or no longer) in the list.
    std::optional<std::size_t> IndexOf(const TQueueRow* row) const;
    // The items of all rows in list order, as a batch file stores them.
    std::vector<TUploadItemPtr> Items() const;

    // Appends a new last row showing `item` (Add, a drop, the end of the add dialog); none for no item.
    TQueueRowPtr AppendItem(TUploadItemPtr item);
    // Refills the row's cells from its item. A row no longer in the list is left alone.
    void ShowItem(const TQueueRowPtr& row);
    // Writes `text` and its kind into the row's status cell and its item's status (the run's status
    // handler and its result).
    void SetStatus(const TQueueRowPtr& row, TRowKind kind, const std::string& text);
    // The end of Edit: the row holds and shows the dialog's new item. False when the row is gone or is
    // the row being uploaded.
    bool ReplaceItem(const TQueueRowPtr& row, TUploadItemPtr item);
    // Writes `text` into the Duration cell of the row at `index`; an index past the end is left alone.
    void SetDuration(std::size_t index, const std::string& text);

    // The state a run keeps here. BeginRun is given what Abort and Clear list call to abort it.
    void BeginRun(std::function<void()> abortRun);
    void SetCurrentRow(TQueueRowPtr row);
    void EndRun();
    bool IsUploading() const { return FUploading; }
    // The row being uploaded; none outside a run. It may have been removed from the list meanwhile.
    const TQueueRowPtr& CurrentRow() const { return FCurrentRow; }
    const TProgressBar& CurrentFileProgress() const { return FCurrentFileProgress; }
    const TProgressBar& TotalProgress() const { return FTotalProgress; }
    void SetProgress(const TProgressBar& currentFile, const TProgressBar& total);
    // Both bars' positions := 0.
    void ResetProgressPositions();

    bool IsEnabled(TQueueAction action, const TQueueSelection& selection = {}) const;

    // A queue that another program holds is shown, never changed: every action that would add,
    // change, move, remove or upload rows is disabled.
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return FReadOnly; }

    // Asks "cSConfirmDelete"; on Yes removes the selected rows (never the row being uploaded).
    bool Remove(const TQueueSelection& selection, IQueueQuestions& questions);
    // The focused row back to the ready text, without URL and embed code (its error text stays).
    // Enabled when every selected row was uploaded or its upload was interrupted.
    bool Reset(const TQueueSelection& selection);
    // The focused row changes places with its upper or lower neighbour.
    bool MoveUp(const TQueueSelection& selection);
    bool MoveDown(const TQueueSelection& selection);
    // Asks "cSWarningClearBatch" as a warning; on Yes aborts a run, removes every row and sets both
    // bars' positions to 0.
    bool ClearList(IQueueQuestions& questions);
    // Calls the run's abort.
    bool Abort();

    // The operations behind Load batch and Save batch (the actions' rules are qaLoadBatch and
    // qaSaveBatch) and behind the autosave, which saves during a run and also an empty queue.
    // LoadBatch replaces every row by the file's items and sets both bars' positions to 0; on an
    // error (EFileError, EWrongBatch) the queue is unchanged. SaveBatch writes atomically.
    void LoadBatch(const std::filesystem::path& fileName);
    void SaveBatch(const std::filesystem::path& fileName) const;

    // What the properties dialog of the focused row shows.
    std::optional<TItemProperties> ShowProperties(const TQueueSelection& selection) const;
    // The focused row's error text.
    std::optional<std::string> ShowError(const TQueueSelection& selection) const;
    // The focused row's URL to the clipboard (when it is not blank) or to the browser.
    bool CopyURL(const TQueueSelection& selection, IDesktopServices& desktop) const;
    bool OpenURLInBrowser(const TQueueSelection& selection, IDesktopServices& desktop) const;
    // One line per uploaded row, in list order: <a href="URL">title</a><br/>, with the URL and the
    // title escaped for HTML. A URL that is no web address (javascript:, data:, file:) is no link:
    // its line is the title and the URL as text, title (URL)<br/>.
    std::vector<std::string> GenerateReport() const;
    // The report's lines as a web page of their own, for a file the user keeps.
    std::string GenerateReportPage() const;

private:
    void Notify(TQueueChangeKind kind, std::size_t first = 0, std::size_t count = 0) const;
    void FillCells(TQueueRow& row) const;
    // The same with the size of the row's file already looked up (none: no such file).
    void FillCells(TQueueRow& row, std::optional<std::uint64_t> fileSize) const;
    // The focused row's position; none when it is not in the list.
    std::optional<std::size_t> FocusedIndex(const TQueueSelection& selection) const;
    // A focused row that is in the list.
    const TQueueRow* Focused(const TQueueSelection& selection) const;
    // The selected rows that are in the list.
    std::vector<TQueueRowPtr> Selected(const TQueueSelection& selection) const;
    void SwapWithNext(std::size_t index);
    // Removes the rows that `doomed` picks.
    void RemoveRows(const std::function<bool(const TQueueRow&)>& doomed);

    std::vector<TQueueRowPtr> FRows;

    bool FUploading = false;
    bool FReadOnly = false;
    TQueueRowPtr FCurrentRow;
    std::function<void()> FAbortRun;
    TProgressBar FCurrentFileProgress;
    TProgressBar FTotalProgress;
};

} // namespace quillora
