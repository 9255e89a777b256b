#pragma once

#include "application/uQueueDurations.h"
#include "application/uUploadQueue.h"
#include "application/uUploadRun.h"
#include "common/uSignal.h"
#include "gui/components/uDesktopServices.h"
#include "gui/components/uIcons.h"
#include "gui/components/uQtMainThread.h"
#include "gui/desktop/uRunOnDesktop.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QAction;
class QBoxLayout;
class QGridLayout;
class QLabel;
class QMenu;
class QTimer;

namespace quillora {

class TAddVideoForm;
class TLoginForm;
class TPercentProgressBar;
class TProgramSession;
class TPropertiesForm;
class TQueueModel;
class TQueueView;
class TQuilloraMainForm;
class TSelectWebsitesForm;
class TServiceUpdaterForm;
class TShowErrorForm;

// Where an action of the main window sits; one action may sit in several places.
enum TMainFormActionPlace : unsigned {
    apNowhere = 0,          // reached by its shortcut or by the window itself only
    apToolbar = 1u << 0,    // the toolbar, from the left
    apToolbarEnd = 1u << 1, // the toolbar's right end
    apSideBar = 1u << 2,    // the buttons beside the list, from the top
    apPopupMenu = 1u << 3,  // the list's popup menu
};

// An entry's place in the popup menu: separators part its sections.
struct TPopupMenuSlot {
    int Section = 0;
    int Entry = 0;
};

// One action of the main window. The bars show the actions in the table's order, the popup menu in
// the order of their slots.
struct TMainFormAction {
    const char* Name;       // the action's object name
    const char* CaptionKey; // the language key of its caption
    QKeySequence Shortcut;
    std::optional<TQueueAction> Rule; // the queue's rule for the list's selection; none: always enabled
    const char* HintKey;              // the language key of its hint; none: no hint
    std::optional<TActionIcon> Picture;
    unsigned Places; // TMainFormActionPlace bits
    TPopupMenuSlot MenuSlot;
    void (TQuilloraMainForm::*Execute)();
};

// The main window: the upload queue, its actions, the run with its two progress bars, and the
// program's start and end as a window sees them. Every rule that decides lives in the queue, the run
// and the program session; the window binds them to widgets.
class TQuilloraMainForm : public QMainWindow {
    Q_OBJECT
public:
    // `buses` carry what the desktop shows and keeps of a run (TRunOnDesktop).
    TQuilloraMainForm(TProgramSession& session, const TDesktopBuses& buses, QWidget* parent = nullptr);
    ~TQuilloraMainForm() override;

    TUploadQueue& Queue() { return FQueue; }
    TUploadRun& Run() { return *FRun; }
    TQueueView* TreeList() const { return FTreeList; }
    // Shows or hides a column of the list, as its entry in the column chooser does.
    void ShowColumn(int column, bool shown);
    TQueueModel* QueueModel() const { return FModel; }
    QAction* Action(const QString& objectName) const;
    TPercentProgressBar* CurrentFileProgressBar() const { return FCurrentFileProgressBar; }
    TPercentProgressBar* TotalProgressBar() const { return FTotalProgressBar; }
    QMenu* PopupMenu() const { return FPopupMenu; }
    QLabel* CurrentProgressLabel() const { return FCurrProgressLabel; }
    QLabel* TotalProgressLabel() const { return FTotalProgressLabel; }
    // Speed and time left beside each bar, while a run sends a file.
    QLabel* CurrentEstimateLabel() const { return FCurrentEstimateLabel; }
    QLabel* TotalEstimateLabel() const { return FTotalEstimateLabel; }
    // The account question of the run while it is open; none otherwise.
    TLoginForm* LoginPrompt() const;
    // The catalogue update's window while an update runs; none otherwise.
    TServiceUpdaterForm* UpdateForm() const;

    // Files dropped on the list, or handed to the program: one row per file and chosen website, added a
    // file per turn of the event loop. The websites are asked for first when the settings say so.
    // Files that come while a drop is added, while the website question is open or while the queue
    // is read-only wait for their turn.
    void AddDroppedFiles(const QStringList& paths);
    bool AddingDroppedFiles() const { return FPendingDrop.has_value() || !FWaitingDrops.empty(); }
    // Files a later start of the program handed over: the window comes to the front and adds them as
    // a drop.
    void OpenHandedOverFiles(const QStringList& paths);
    // The website question of a drop while it is open; none otherwise.
    TSelectWebsitesForm* SelectWebsitesForm() const;

    // The error text of a row while it is shown; none otherwise.
    TShowErrorForm* ErrorForm() const;
    // The add/edit dialog and the properties of a row while they are open; none otherwise.
    TAddVideoForm* AddVideoForm() const;
    TPropertiesForm* PropertiesForm() const;

    // Every action of the window, once.
    static std::span<const TMainFormAction> ActionTable();

    // The rows the list points at: its current row and its selected rows.
    TQueueSelection Selection() const;
    // Every action's enabled state from the queue's rules for the list's selection.
    void UpdateActions();
    // The texts of the current language on the columns, labels and hints.
    void ApplyLanguage();
    // The line above the list that says why the queue is read-only; hidden while it is not.
    QLabel* ReadOnlyLine() const { return FReadOnlyLine; }

    // The program is told to end (an end signal): the window closes as by its close button, without
    // questions; a run is stopped first and files being added are added.
    void EndNow();
    // Saves what closing saves (settings and queue), the window staying open: the desktop session is
    // about to end.
    void KeepQueue();
    // Files the program was started with: added to the queue as a drop adds them, once the window is
    // first shown and the autosave queue is back.
    void AddFilesWhenShown(std::vector<std::string> paths) { FFilesToAdd = std::move(paths); }

protected:
    void showEvent(QShowEvent* event) override;

    void closeEvent(QCloseEvent* event) override;

private:
    struct TBoundAction {
        QAction* Action;
        const TMainFormAction* Design;
    };

    void ApplyWindowLook();
    void BuildActions();
    QAction* MakeAction(const TMainFormAction& design);
    void BuildWidgets();
    QWidget* BuildToolbar(QWidget* parent);
    // A picture button for each action that sits at `place`, in the table's order.
    void AddActionButtons(QBoxLayout* layout, TMainFormActionPlace place, QWidget* parent);
    void BuildTreeList(QWidget* parent);
    void StyleTreeListHeader();
    void FollowTreeList();
    void ApplyColumnDesign();
    // Wide enough for every shown column at its designed width; the columns get those widths unless
    // the user's own layout was restored.
    void WidenForColumns();
    QBoxLayout* BuildSideButtons(QWidget* parent);
    QGridLayout* BuildProgressBars(QWidget* parent);
    void BuildPopupMenu();
    void FollowRun();
    void FollowQueue(const TQueueChange& change);
    void ShowProgress();
    // The steps of the first showing: the debug window, the autosave queue, the texts, the update.
    void FirstShown();
    // The autosave queue is this window's for as long as it is open; one that another program holds
    // is shown, never changed.
    void HoldTheQueue();
    // Shows the queue read-only for `reason` and tries again and again to hold it; once it does, the
    // queue is read afresh from its file and is editable.
    void ShowReadOnly(const QString& reason);
    void TryToHoldTheQueue();
    // The autosave queue into the list; a damaged file is reported and kept aside.
    void LoadAutosaveQueue();
    void RestoreColumnLayout();
    // Video files are probed only while the Duration column is shown.
    void FollowDurationColumn();
    void StoreColumnLayout() const;

    void Upload();
    void Abort();
    void Remove();
    void Reset();
    void MoveUp();
    void MoveDown();
    void ClearList();
    void SelectAll();
    void UnselectAll();
    void CustomizeColumns();
    void LoadBatch();
    void SaveBatch();
    void CopyURL();
    void OpenURLInBrowser();
    void GenerateReport();
    void Options();
    void Help();
    void About();
    void Exit();
    void Unavailable() {}

    void ShowError();
    // A failed row's error text, or the editor for a row that needs editing, as its picture opens them.
    void OpenRowByStatus(const QModelIndex& index);
    void AddVideo();
    void EditVideo();
    // Add for no row, Edit for the row; the dialog's item joins the queue or replaces the row's item.
    void OpenAddVideoForm(const TQueueRowPtr& row);
    void ShowProperties();
    // Takes the next waiting drop when nothing else is being added or asked and the queue can change.
    void TakeNextDrop();
    void StartDrop(const QStringList& paths, std::vector<std::string> websites);
    void AddNextDroppedFile();

    void AskForLogin(const std::string& website, const TSiteAccount& stored);
    void RunFinished(const std::string& error);

    TProgramSession& FSession;
    TUploadQueue FQueue;
    TQtMainThread FMainThread;
    TQueueDurations FDurations{FQueue, FMainThread};
    std::unique_ptr<TUploadRun> FRun;
    TQtDesktopServices FDesktop;
    TRunOnDesktop FRunOnDesktop;

    TQueueModel* FModel = nullptr;
    TQueueView* FTreeList = nullptr;
    QMenu* FPopupMenu = nullptr;
    TPercentProgressBar* FCurrentFileProgressBar = nullptr;
    TPercentProgressBar* FTotalProgressBar = nullptr;
    QLabel* FCurrProgressLabel = nullptr;
    QLabel* FTotalProgressLabel = nullptr;
    QLabel* FCurrentEstimateLabel = nullptr;
    QLabel* FTotalEstimateLabel = nullptr;
    QLabel* FReadOnlyLine = nullptr;
    QTimer* FLockRetry = nullptr;
    QPointer<TServiceUpdaterForm> FUpdateForm;
    QPointer<TLoginForm> FLoginPrompt;
    QPointer<TSelectWebsitesForm> FSelectWebsites;
    QPointer<TShowErrorForm> FErrorForm;
    QPointer<TAddVideoForm> FAddVideo;
    QPointer<TPropertiesForm> FPropertiesForm;

    std::vector<TBoundAction> FActions;
    // A drop being added, a file per turn of the event loop, so the window stays responsive.
    struct TPendingDrop {
        QStringList Paths;
        std::vector<std::string> Websites;
        int Done = 0;
    };
    std::optional<TPendingDrop> FPendingDrop;
    std::deque<QStringList> FWaitingDrops;
    // The program is ending: nothing is asked any more.
    bool FEnding = false;
    TConnection FQueueListener;
    bool FShownBefore = false;
    bool FColumnLayoutRestored = false; // the user's own column widths, kept from the last time
    std::vector<std::string> FFilesToAdd;
    // Yes was answered to closing during a run: the window closes once the worker has stopped.
    bool FClosingAfterRun = false;
};

} // namespace quillora
