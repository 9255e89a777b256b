/*
 * Keeps the upload queue's rows in FRows as shared rows, each holding an item and the cells a view
 * shows, and reports every change of rows, cells, progress or run state through Changed via
 * Notify. Insertions, removals, swaps and full resets are bracketed by an about-to notice and a
 * done notice. FillCells derives a row's cells and kind from its item and the size of its file.
 * Each action first asks IsEnabled with the front end's selection, whose rows are filtered to
 * those still in the list, so a stale selection does nothing. A run reports its state through
 * BeginRun, SetCurrentRow and EndRun, and Abort and ClearList reach the run only through the
 * function BeginRun was given.
 */
#include "application/uUploadQueue.h"

#include "common/uFileUtils.h"
#include "localization/uLanguage.h"

#include <algorithm>
#include <unordered_map>

namespace quillora {

namespace {

// Replaces &, <, > and the double quote with entities and passes every other character, the single
// quote included, so the result fits text and double-quoted attributes; for example a<b & "c"
// becomes a&lt;b &amp; &quot;c&quot;.
std::string EscapeHTML(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

bool IsWebAddress(const std::string& url) {
    const std::string lowered = AsciiLower(TrimBlank(url));
    return lowered.starts_with("http://") || lowered.starts_with("https://");
}

bool OpenVideoURL(const std::string& url, IDesktopServices& desktop) {
    if (!IsWebAddress(url)) {
        return false;
    }
    // The trimmed text is handed on, not the text as given.
    desktop.OpenWebAddress(TrimBlank(url));
    return true;
}

void TUploadQueue::Notify(TQueueChangeKind kind, std::size_t first, std::size_t count) const {
    Changed.Emit({kind, first, count});
}

// Matches by row identity, not by item, with a linear search; two rows holding equal items are
// still told apart.
std::optional<std::size_t> TUploadQueue::IndexOf(const TQueueRow* row) const {
    const auto found =
        std::find_if(FRows.begin(), FRows.end(), [row](const auto& each) { return each.get() == row; });
    if (found == FRows.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - FRows.begin());
}

std::vector<TUploadItemPtr> TUploadQueue::Items() const {
    std::vector<TUploadItemPtr> items;
    items.reserve(FRows.size());
    for (const TQueueRowPtr& row : FRows) {
        items.push_back(row->FItem);
    }
    return items;
}

void TUploadQueue::FillCells(TQueueRow& row) const {
    FillCells(row, SizeOfFileAt(row.FItem->Filename));
}

// A non-empty item status is shown as it is, with the item's kind; an empty one means no result
// yet, and the row becomes ready or edit-first depending on IsItemReady and whether the file's
// size was found.
void TUploadQueue::FillCells(TQueueRow& row, std::optional<std::uint64_t> fileSize) const {
    const TUploadItem& item = *row.FItem;
    std::string status = item.Results.Status;
    row.FKind = item.Results.Kind;
    if (status.empty()) {
        const bool ready = IsItemReady(item, fileSize.has_value());
        row.FKind = ready ? TRowKind::Ready : TRowKind::EditFirst;
        status = Translate(ready ? "cSReadyToUpload" : "cSEditFirst");
    }
    // The duration stays while the row shows the same file; it is probed again only for another one.
    std::string duration = row.FCells.Filename == item.Filename ? std::move(row.FCells.Duration) : "";
    // A missing file shows the size text for 0; the duration was taken out of FCells above, before
    // this assignment overwrites it.
    row.FCells = {item.Website,
                  item.Filename,
                  item.Title,
                  FileSizeText(fileSize.value_or(0)),
                  std::move(status),
                  item.Results.EmbedCode,
                  item.Results.VideoURL,
                  std::move(duration)};
}

TQueueRowPtr TUploadQueue::AppendItem(TUploadItemPtr item) {
    if (!item) {
        return nullptr;
    }
    auto row = std::make_shared<TQueueRow>(std::move(item));
    // Cells are filled before the notices, so a view reading the row at RowsInserted sees its
    // final text; with 3 rows both notices carry First 3 and Count 1.
    FillCells(*row);
    Notify(TQueueChangeKind::RowsAboutToBeInserted, FRows.size(), 1);
    FRows.push_back(row);
    Notify(TQueueChangeKind::RowsInserted, FRows.size() - 1, 1);
    return row;
}

void TUploadQueue::ShowItem(const TQueueRowPtr& row) {
    // A row removed from the list, such as a current row removed during a run, gets neither refill
    // nor notice.
    if (const auto index = IndexOf(row.get())) {
        FillCells(*row);
        Notify(TQueueChangeKind::RowChanged, *index);
    }
}

void TUploadQueue::SetStatus(const TQueueRowPtr& row, TRowKind kind, const std::string& text) {
    if (const auto index = IndexOf(row.get())) {
        // The item's status and the cell are written together, so a later FillCells shows the same
        // text and kind.
        row->FItem->Results.SetStatus(kind, text);
        row->FCells.Status = text;
        row->FKind = kind;
        Notify(TQueueChangeKind::RowChanged, *index);
    }
}

bool TUploadQueue::ReplaceItem(const TQueueRowPtr& row, TUploadItemPtr item) {
    const auto index = IndexOf(row.get());
    // The current row is refused because the run reads and writes its item through the row while
    // it uploads.
    if (!item || !index || row == FCurrentRow) {
        return false;
    }
    row->FItem = std::move(item);
    row->FCells.Duration.clear(); // the edited file may have been replaced meanwhile: probed again
    FillCells(*row);
    Notify(TQueueChangeKind::RowChanged, *index);
    return true;
}

void TUploadQueue::SetDuration(std::size_t index, const std::string& text) {
    // Equal text changes nothing and sends no notice, so repeated probes of one file cause no
    // redraw.
    if (index < FRows.size() && FRows[index]->FCells.Duration != text) {
        FRows[index]->FCells.Duration = text;
        Notify(TQueueChangeKind::RowChanged, index);
    }
}

const TQueueRow* TUploadQueue::Focused(const TQueueSelection& selection) const {
    return FocusedIndex(selection) ? selection.Focused.get() : nullptr;
}

std::optional<std::size_t> TUploadQueue::FocusedIndex(const TQueueSelection& selection) const {
    return selection.Focused ? IndexOf(selection.Focused.get()) : std::nullopt;
}

// Drops null rows and rows no longer listed, keeping the selection's order.
std::vector<TQueueRowPtr> TUploadQueue::Selected(const TQueueSelection& selection) const {
    std::vector<TQueueRowPtr> selected;
    std::copy_if(selection.Selected.begin(), selection.Selected.end(), std::back_inserter(selected),
                 [this](const TQueueRowPtr& row) { return row && IndexOf(row.get()); });
    return selected;
}

void TUploadQueue::BeginRun(std::function<void()> abortRun) {
    FUploading = true;
    // The run names its row afterwards through SetCurrentRow.
    FCurrentRow = nullptr;
    FAbortRun = std::move(abortRun);
    Notify(TQueueChangeKind::RunStateChanged);
}

void TUploadQueue::SetCurrentRow(TQueueRowPtr row) {
    FCurrentRow = std::move(row);
    Notify(TQueueChangeKind::RunStateChanged);
}

void TUploadQueue::EndRun() {
    FUploading = false;
    FCurrentRow = nullptr;
    FAbortRun = nullptr;
    Notify(TQueueChangeKind::RunStateChanged);
}

double TProgressBar::Fraction() const {
    // A bar without a range answers 0 instead of dividing by zero; with range 0–200 and position
    // 50 the answer is 0.25, and positions outside the range are clamped to 0 or 1.
    if (Maximum <= Minimum) {
        return 0.0;
    }
    const double fraction = static_cast<double>(Position - Minimum) / static_cast<double>(Maximum - Minimum);
    return std::clamp(fraction, 0.0, 1.0);
}

void TUploadQueue::SetProgress(const TProgressBar& currentFile, const TProgressBar& total) {
    FCurrentFileProgress = currentFile;
    FTotalProgress = total;
    Notify(TQueueChangeKind::ProgressChanged);
}

void TUploadQueue::ResetProgressPositions() {
    FCurrentFileProgress.Position = 0;
    FTotalProgress.Position = 0;
    Notify(TQueueChangeKind::ProgressChanged);
}

void TUploadQueue::SetReadOnly(bool readOnly) {
    FReadOnly = readOnly;
    Notify(TQueueChangeKind::RunStateChanged);
}

bool TUploadQueue::IsEnabled(TQueueAction action, const TQueueSelection& selection) const {
    switch (action) {
    case qaAdd:
    case qaEdit:
    case qaRemove:
    case qaReset:
    case qaMoveUp:
    case qaMoveDown:
    case qaClearList:
    case qaUpload:
    case qaLoadBatch:
        // Read-only blocks only the actions listed above; the others fall through to the rules
        // below.
        if (FReadOnly) {
            return false;
        }
        break;
    default:
        break;
    }
    const bool hasRows = !FRows.empty();
    const TQueueRow* focused = Focused(selection);
    switch (action) {
    case qaAdd:
    case qaShowError:
    case qaGenerateReport:
        return true;
    case qaEdit:
        // Editing is disabled during any run, not only for the row being uploaded.
        return focused && focused->FKind != TRowKind::Uploaded && !FUploading;
    case qaRemove: {
        const std::vector<TQueueRowPtr> selected = Selected(selection);
        // A selection containing the current row disables removal as a whole.
        return !selected.empty() &&
               std::find(selected.begin(), selected.end(), FCurrentRow) == selected.end();
    }
    case qaReset: {
        const std::vector<TQueueRowPtr> selected = Selected(selection);
        // Every selected row is checked although Reset acts only on the focused one.
        return !selected.empty() && std::all_of(selected.begin(), selected.end(), [](const auto& row) {
            return IsItemUploaded(row->FItem.get()) || IsUploadInterrupted(row->FItem.get());
        });
    }
    case qaMoveUp: {
        const auto index = FocusedIndex(selection);
        return index && *index > 0;
    }
    case qaMoveDown: {
        const auto index = FocusedIndex(selection);
        // With 5 rows a focused index of 4 gives 5 < 5, so the last row cannot move down.
        return index && *index + 1 < FRows.size();
    }
    case qaClearList:
    case qaSelectAll:
    case qaUnselectAll:
        return hasRows;
    case qaUpload:
        return hasRows && !FUploading;
    case qaAbort:
        return FUploading;
    case qaLoadBatch:
        return !FUploading;
    case qaSaveBatch:
        return hasRows && !FUploading;
    case qaShowProperties:
        return focused && focused->FKind == TRowKind::Uploaded;
    case qaCopyURL:
    case qaOpenURLInBrowser:
        return focused && !focused->FCells.VideoURL.empty();
    }
    return false;
}

void TUploadQueue::RemoveRows(const std::function<bool(const TQueueRow&)>& doomed) {
    // Bottom up, block by block, so that a view removing the same blocks keeps its indexes right.
    std::size_t end = FRows.size();
    while (end > 0) {
        if (!doomed(*FRows[end - 1])) {
            --end;
            continue;
        }
        // For rows 0–5 with 1, 2 and 4 doomed, the block [4,5) goes first with notices (4,1), then
        // [1,3) with notices (1,2).
        std::size_t begin = end - 1;
        while (begin > 0 && doomed(*FRows[begin - 1])) {
            --begin;
        }
        Notify(TQueueChangeKind::RowsAboutToBeRemoved, begin, end - begin);
        FRows.erase(FRows.begin() + static_cast<std::ptrdiff_t>(begin),
                    FRows.begin() + static_cast<std::ptrdiff_t>(end));
        Notify(TQueueChangeKind::RowsRemoved, begin, end - begin);
        end = begin;
    }
}

bool TUploadQueue::Remove(const TQueueSelection& selection, IQueueQuestions& questions) {
    if (!IsEnabled(qaRemove, selection) ||
        !questions.AskYesNo(TQuestionKind::Confirmation, TranslateUtf8("cSConfirmDelete"))) {
        return false;
    }
    // A run goes on while the question is open and may have reached a selected row meanwhile.
    const std::vector<TQueueRowPtr> selected = Selected(selection);
    // The current row is checked again here because it may have changed while the question was
    // open.
    RemoveRows([this, &selected](const TQueueRow& row) {
        return &row != FCurrentRow.get() &&
               std::any_of(selected.begin(), selected.end(),
                           [&row](const auto& each) { return each.get() == &row; });
    });
    return true;
}

bool TUploadQueue::Reset(const TQueueSelection& selection) {
    const auto index = FocusedIndex(selection);
    if (!IsEnabled(qaReset, selection) || !index) {
        return false;
    }
    // Only the focused row is reset; its error text is left as it was.
    TQueueRow& row = *selection.Focused;
    TUploadItem& item = *row.FItem;
    item.Results.SetStatus(TRowKind::Ready, Translate("cSReadyToUpload"));
    item.Results.VideoURL.clear();
    item.Results.EmbedCode.clear();
    row.FCells.Status = item.Results.Status;
    row.FCells.VideoURL.clear();
    row.FCells.EmbedCode.clear();
    row.FKind = item.Results.Kind;
    Notify(TQueueChangeKind::RowChanged, *index);
    return true;
}

void TUploadQueue::SwapWithNext(std::size_t index) {
    // The caller ensures index + 1 is a valid row; MoveUp passes the row above the focused one, so
    // both moves swap a row with its lower neighbour.
    Notify(TQueueChangeKind::RowsAboutToBeSwapped, index);
    std::swap(FRows[index], FRows[index + 1]);
    Notify(TQueueChangeKind::RowsSwapped, index);
}

bool TUploadQueue::MoveUp(const TQueueSelection& selection) {
    if (!IsEnabled(qaMoveUp, selection)) {
        return false;
    }
    SwapWithNext(*FocusedIndex(selection) - 1);
    return true;
}

bool TUploadQueue::MoveDown(const TQueueSelection& selection) {
    if (!IsEnabled(qaMoveDown, selection)) {
        return false;
    }
    SwapWithNext(*FocusedIndex(selection));
    return true;
}

bool TUploadQueue::ClearList(IQueueQuestions& questions) {
    if (!IsEnabled(qaClearList) ||
        !questions.AskYesNo(TQuestionKind::Warning, TranslateUtf8("cSWarningClearBatch"))) {
        return false;
    }
    // Without a run Abort answers false and nothing happens; with one, the rows go even before the
    // run has stopped, and the run then finds its current row gone.
    Abort();
    RemoveRows([](const TQueueRow&) { return true; });
    ResetProgressPositions();
    return true;
}

bool TUploadQueue::Abort() {
    if (!IsEnabled(qaAbort) || !FAbortRun) {
        return false;
    }
    // The run may end itself, and drop its abort function, from inside the call.
    const std::function<void()> abortRun = FAbortRun;
    abortRun();
    return true;
}

void TUploadQueue::LoadBatch(const std::filesystem::path& fileName) {
    // The new rows are built before any notice, so a LoadBatchFile that throws leaves the queue
    // and the view as they were.
    const std::vector<TUploadItemPtr> items = LoadBatchFile(fileName);
    std::vector<TQueueRowPtr> rows;
    rows.reserve(items.size());
    // A file that many rows name (one video for several websites) is looked at once.
    std::unordered_map<std::string, std::optional<std::uint64_t>> fileSizes;
    for (const TUploadItemPtr& item : items) {
        auto row = std::make_shared<TQueueRow>(item);
        // The empty entry is inserted only the first time a name is seen, so three rows naming one
        // file look up its size once.
        const auto [file, added] = fileSizes.try_emplace(item->Filename);
        if (added) {
            file->second = SizeOfFileAt(item->Filename);
        }
        FillCells(*row, file->second);
        rows.push_back(std::move(row));
    }
    Notify(TQueueChangeKind::QueueAboutToBeReset);
    FRows = std::move(rows);
    Notify(TQueueChangeKind::QueueReset);
    ResetProgressPositions();
}

void TUploadQueue::SaveBatch(const std::filesystem::path& fileName) const {
    SaveBatchFile(fileName, Items());
}

std::optional<TItemProperties> TUploadQueue::ShowProperties(const TQueueSelection& selection) const {
    if (!IsEnabled(qaShowProperties, selection)) {
        return std::nullopt;
    }
    const TQueueRow& row = *selection.Focused;
    // URL and embed code are taken from the cells, which Reset clears together with the item's
    // results.
    return TItemProperties{row.FCells.VideoURL, row.FCells.EmbedCode, row.FItem};
}

std::optional<std::string> TUploadQueue::ShowError(const TQueueSelection& selection) const {
    // No IsEnabled check is needed since qaShowError is always enabled; a focused row that is gone
    // yields none.
    const TQueueRow* row = Focused(selection);
    if (!row) {
        return std::nullopt;
    }
    return row->FItem->ErrorText;
}

bool TUploadQueue::CopyURL(const TQueueSelection& selection, IDesktopServices& desktop) const {
    // IsEnabled already requires a non-empty URL; IsBlank also refuses one made only of blanks.
    if (!IsEnabled(qaCopyURL, selection) || IsBlank(selection.Focused->FCells.VideoURL)) {
        return false;
    }
    desktop.CopyToClipboard(selection.Focused->FCells.VideoURL);
    return true;
}

bool TUploadQueue::OpenURLInBrowser(const TQueueSelection& selection, IDesktopServices& desktop) const {
    return IsEnabled(qaOpenURLInBrowser, selection) &&
           OpenVideoURL(selection.Focused->FCells.VideoURL, desktop);
}

std::vector<std::string> TUploadQueue::GenerateReport() const {
    std::vector<std::string> lines;
    for (const TQueueRowPtr& row : FRows) {
        // Rows whose item is not uploaded are left out; the title comes from the cells, the upload
        // state from the item.
        if (!IsItemUploaded(row->FItem.get())) {
            continue;
        }
        const std::string title = EscapeHTML(row->FCells.Title);
        const std::string& url = row->FCells.VideoURL;
        // A non-web URL becomes text: the title A&B with javascript:x gives A&amp;B
        // (javascript:x)<br/>.
        lines.push_back(IsWebAddress(url) ? "<a href=\"" + EscapeHTML(url) + "\">" + title + "</a><br/>"
                                          : title + " (" + EscapeHTML(url) + ")<br/>");
    }
    return lines;
}

std::string TUploadQueue::GenerateReportPage() const {
    // The page heading is fixed text and is not translated.
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Uploaded videos</title>\n"
        "</head>\n<body>\n";
    for (const std::string& line : GenerateReport()) {
        page += line + "\n";
    }
    return page + "</body>\n</html>\n";
}

} // namespace quillora
