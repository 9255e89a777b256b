/*
 * Runs the program's main window: the queue list (a TQueueView over a TQueueModel on FQueue), the
 * toolbar and side buttons, a popup menu, and two progress bars with estimates. Each command is a
 * row of ActionTable: BuildActions makes one QAction per row, the bars and the menu are filled
 * according to each row's places, and UpdateActions enables each action through FQueue.IsEnabled
 * for the current selection. FQueue's change notices and FRun's callbacks drive progress, action
 * states, login prompts and the end of a run. On first show the window reserves and loads the
 * autosaved queue, adds files handed over, and starts a catalogue update when one is due. Dropped
 * files wait in FWaitingDrops and are added one per event-loop turn.
 */
#include "gui/mainform/frmMainForm.h"

#include "application/uBatchFile.h"
#include "application/uDropFiles.h"
#include "application/uItemState.h"
#include "application/uProgramSession.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uFormat.h"
#include "common/uRunEstimate.h"
#include "diagnostics/uDebug.h"
#include "gui/components/uDialogs.h"
#include "gui/components/uIcons.h"
#include "gui/components/uLanguageText.h"
#include "gui/components/uPercentProgressBar.h"
#include "gui/components/uPictureButton.h"
#include "gui/components/uQueueQuestions.h"
#include "gui/dialogs/frmAbout.h"
#include "gui/dialogs/frmAddVideo.h"
#include "gui/dialogs/frmDebug.h"
#include "gui/dialogs/frmLogin.h"
#include "gui/dialogs/frmOptions.h"
#include "gui/dialogs/frmProperties.h"
#include "gui/dialogs/frmSelectWebsites.h"
#include "gui/dialogs/frmServiceUpdater.h"
#include "gui/dialogs/frmShowError.h"
#include "gui/queue/uQueueModel.h"
#include "gui/queue/uQueueView.h"
#include "localization/uLanguage.h"
#include "settings/uPaths.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <tuple>

namespace quillora {

namespace {

// The column layout is kept as the header's saved state under this key below the program's
// settings key.
const std::string kGridSettingsKey = kSettingsKey + "\\GridSettings";
const char* const kHeaderStateValue = "HeaderState";

const QColor kWindowColour(236, 233, 216);
const QColor kHeaderColour(215, 214, 212);
const QColor kSelectionColour(135, 206, 235); // sky blue
const QColor kBarBackground(192, 191, 191);

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

QString BatchFilter() {
    return FileFilter("cSBatchFiles");
}

QString ShownEstimate(const TTransferEstimate& estimate) {
    return Utf8(EstimateText(estimate, TranslateUtf8("cSEstimate")));
}

// The widest figures beside a bar, so that the bars keep their length as the figures change.
QString LongestEstimateText() {
    constexpr std::int64_t kFastest = 1048471142; // 999.9 MiB
    // Ninety-nine hours, as the widest clock text, beside the byte count above.
    return LanguageText("cSEstimate", {ByteCountText(kFastest), ClockText(99 * 3600)});
}

// The designed widths; the Duration column takes what is left.
struct TColumnDesign {
    TQueueColumn Column;
    // The starting width in pixels; the file size column is measured from its texts instead.
    int Width;
    // Whether the column is visible before any saved layout is restored.
    bool Shown;
};
const TColumnDesign kColumnDesign[] = {
    {TreeListColWebsite, 159, true}, {TreeListColFilename, 150, true},     {TreeListColTitle, 128, false},
    {TreeListColSize, 81, true},     {TreeListColStatus, 118, true},       {TreeListColEmbed, 100, false},
    {TreeListColURL, 150, true},     {TreeListColVideoDuration, 80, true},
};

} // namespace

// A rule of std::nullopt leaves the action always enabled (see UpdateActions). Places is a bit
// set, so one action can be on the toolbar and in the popup menu, and apNowhere actions have only
// their shortcut. A menu slot is {section, entry}, and {} for actions outside the menu. Table
// order is the order of the buttons on each bar.
std::span<const TMainFormAction> TQuilloraMainForm::ActionTable() {
    using F = TQuilloraMainForm;
    // clang-format off
    static const TMainFormAction kActions[] = {
        // name, caption, shortcut, rule;
        //  hint key, picture, places, popup menu slot, what it does
        {"actAdd",              "cSActAdd",               Qt::Key_Insert,                 qaAdd,
         "cSHintAdd",       TActionIcon::Add,       apToolbar,               {},     &F::AddVideo},
        {"actEdit",             "cSActEdit",              Qt::Key_F2,                     qaEdit,
         "cSHintEdit",      TActionIcon::Edit,      apToolbar | apPopupMenu, {1, 2}, &F::EditVideo},
        {"actRemove",           "cSActRemove",            Qt::Key_Delete,                 qaRemove,
         "cSHintRemove",    TActionIcon::Remove,    apToolbar | apPopupMenu, {1, 1}, &F::Remove},
        {"actUpload",           "cSActUpload",            Qt::CTRL | Qt::Key_U,           qaUpload,
         "cSHintUpload",    TActionIcon::UploadAll, apToolbar | apPopupMenu, {3, 1}, &F::Upload},
        {"actAbort",            "cSActAbort",             Qt::CTRL | Qt::Key_B,           qaAbort,
         "cSHintAbort",     TActionIcon::Abort,     apToolbar | apPopupMenu, {3, 2}, &F::Abort},
        {"actOptions",          "cSActOptions",           Qt::CTRL | Qt::Key_P,           std::nullopt,
         "cSHintOptions",   TActionIcon::Options,   apToolbarEnd,            {},     &F::Options},
        {"actHelp",             "cSActHelp",              Qt::Key_F1,                     std::nullopt,
         "cSHintHelp",      TActionIcon::Help,      apToolbarEnd,            {},     &F::Help},
        {"actAbout",            "cSActAbout",             {},                             std::nullopt,
         "cSHintAbout",     TActionIcon::About,     apToolbarEnd,            {},     &F::About},
        {"actExit",             "cSActExit",              {},                             std::nullopt,
         "cSHintExit",      TActionIcon::Exit,      apToolbarEnd,            {},     &F::Exit},
        {"actMoveUp",           "cSActMoveUp",            Qt::CTRL | Qt::ALT | Qt::Key_U, qaMoveUp,
         "cSHintMoveUp",    TActionIcon::MoveUp,    apSideBar | apPopupMenu, {2, 1}, &F::MoveUp},
        {"actMoveDown",         "cSActMoveDown",          Qt::CTRL | Qt::ALT | Qt::Key_D, qaMoveDown,
         "cSHintMoveDown",  TActionIcon::MoveDown,  apSideBar | apPopupMenu, {2, 2}, &F::MoveDown},
        {"actLoadBatch",        "cSActLoadBatch",         Qt::CTRL | Qt::Key_O,           qaLoadBatch,
         "cSHintLoadBatch", TActionIcon::LoadBatch, apSideBar,               {},     &F::LoadBatch},
        {"actSaveBatch",        "cSActSaveBatch",         Qt::CTRL | Qt::Key_S,           qaSaveBatch,
         "cSHintSaveBatch", TActionIcon::SaveBatch, apSideBar,               {},     &F::SaveBatch},
        {"actClearList",        "cSActClearList",         {},                             qaClearList,
         "cSHintClearList", TActionIcon::ClearList, apSideBar,               {},     &F::ClearList},
        {"actReset",            "cSActReset",             Qt::Key_F4,                     qaReset,
         nullptr,           std::nullopt,           apPopupMenu,             {1, 3}, &F::Reset},
        {"actCustomizeColumns", "cSActCustomizeColumns",  {},                             std::nullopt,
         nullptr,           std::nullopt,           apPopupMenu,             {4, 1}, &F::CustomizeColumns},
        {"actOpenURLInBrowser", "cSActOpenURLInBrowser",  {},                             qaOpenURLInBrowser,
         nullptr,           std::nullopt,           apPopupMenu,             {5, 1}, &F::OpenURLInBrowser},
        {"actCopyURL",          "cSActCopyURL",           Qt::CTRL | Qt::Key_C,           qaCopyURL,
         nullptr,           std::nullopt,           apPopupMenu,             {5, 2}, &F::CopyURL},
        {"actGenerateReport",   "cSActGenerateReport",    {},                             qaGenerateReport,
         nullptr,           std::nullopt,           apPopupMenu,             {5, 3}, &F::GenerateReport},
        {"actShowProperties",   "cSActShowProperties",    {},                             qaShowProperties,
         nullptr,           std::nullopt,           apPopupMenu,             {6, 1}, &F::ShowProperties},
        {"actSelectAll",        "cSActSelectAll",         Qt::CTRL | Qt::Key_A,           qaSelectAll,
         nullptr,           std::nullopt,           apNowhere,               {},     &F::SelectAll},
        {"actUnselectAll",      "cSActUnselectAll",       {},                             qaUnselectAll,
         nullptr,           std::nullopt,           apNowhere,               {},     &F::UnselectAll},
        {"actShowError",        "cSActShowError",         {},                             qaShowError,
         nullptr,           std::nullopt,           apPopupMenu,             {6, 2}, &F::ShowError},
    };
    // clang-format on
    return kActions;
}

TQuilloraMainForm::TQuilloraMainForm(TProgramSession& session, const TDesktopBuses& buses, QWidget* parent)
    : QMainWindow(parent), FSession(session),
      FRun(std::make_unique<TUploadRun>(FQueue, FMainThread, GetDefaultBatchFileName(),
                                        [] { return ProgramCatalogue(); })),
      FRunOnDesktop(*this, buses) {
    setObjectName("QuilloraMainForm");
    setWindowTitle(LanguageText("cSMainFormCaption"));
    setWindowIcon(ApplicationIcon());
    ApplyWindowLook();
    // Actions come before the widgets because the toolbar and side buttons are made from them.
    BuildActions();
    BuildWidgets();
    BuildPopupMenu();
    // Restored after the list exists; FollowDurationColumn comes after it, since the restored
    // layout may hide or show the Duration column.
    RestoreColumnLayout();
    FollowDurationColumn();
    // FQueueListener keeps the subscription to the queue's change notices.
    FQueueListener = FQueue.Changed.Connect([this](const TQueueChange& change) { FollowQueue(change); });
    FollowRun();
    // Last, once the list, its selection model and the run's callbacks all exist.
    UpdateActions();
}

TQuilloraMainForm::~TQuilloraMainForm() {
    // The run, the list and its model go before the queue they follow; Qt would free the widgets only
    // after the window's own members.
    FRun.reset();
    delete FTreeList;
    delete FModel;
}

TLoginForm* TQuilloraMainForm::LoginPrompt() const {
    return FLoginPrompt;
}

TServiceUpdaterForm* TQuilloraMainForm::UpdateForm() const {
    return FUpdateForm;
}

TSelectWebsitesForm* TQuilloraMainForm::SelectWebsitesForm() const {
    return FSelectWebsites;
}

TShowErrorForm* TQuilloraMainForm::ErrorForm() const {
    return FErrorForm;
}

TAddVideoForm* TQuilloraMainForm::AddVideoForm() const {
    return FAddVideo;
}

TPropertiesForm* TQuilloraMainForm::PropertiesForm() const {
    return FPropertiesForm;
}

void TQuilloraMainForm::ApplyWindowLook() {
    resize(588, 396);
    setMinimumSize(588, 393);
    QFont font = QGuiApplication::font();
    font.setPixelSize(11);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kWindowColour);
    palette.setColor(QPalette::Highlight, kSelectionColour);
    palette.setColor(QPalette::HighlightedText, QColor(0, 0, 128));
    setPalette(palette);
}

void TQuilloraMainForm::BuildActions() {
    for (const TMainFormAction& design : ActionTable()) {
        // The stored pointer points into ActionTable's static array, so it stays valid for as long
        // as the program runs.
        FActions.push_back({MakeAction(design), &design});
    }
}

QAction* TQuilloraMainForm::MakeAction(const TMainFormAction& design) {
    auto* action = new QAction(LanguageText(design.CaptionKey), this);
    action->setObjectName(design.Name);
    // Actions whose table entry has no shortcut get an empty one.
    action->setShortcut(design.Shortcut);
    // The window's own shortcut, whichever of its widgets has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    if (design.Picture) {
        action->setIcon(ActionIcon(*design.Picture));
    }
    connect(action, &QAction::triggered, this, design.Execute);
    // Added to the window, so even the apNowhere actions, which have no button or menu entry,
    // answer their shortcuts.
    addAction(action);
    return action;
}

QAction* TQuilloraMainForm::Action(const QString& objectName) const {
    // Only the window's own actions are searched; an unknown name gives nullptr.
    return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

void TQuilloraMainForm::BuildWidgets() {
    auto* central = new QWidget(this);
    central->setObjectName("pnlMain");
    setCentralWidget(central);
    QWidget* toolbar = BuildToolbar(central);
    FReadOnlyLine = new QLabel(central);
    FReadOnlyLine->setObjectName("lReadOnly");
    FReadOnlyLine->setWordWrap(true);
    // Hidden until the autosaved queue cannot be reserved; ShowReadOnly shows it.
    FReadOnlyLine->hide();
    FLockRetry = new QTimer(this);
    // While the queue is read-only, another attempt to reserve it is made every second.
    FLockRetry->setInterval(1000);
    connect(FLockRetry, &QTimer::timeout, this, &TQuilloraMainForm::TryToHoldTheQueue);
    BuildTreeList(central);

    auto* middle = new QHBoxLayout;
    middle->addWidget(FTreeList, 1);
    middle->addLayout(BuildSideButtons(central));

    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 0, 6, 6);
    layout->addWidget(toolbar);
    layout->addWidget(FReadOnlyLine);
    layout->addLayout(middle, 1);
    layout->addLayout(BuildProgressBars(central));
    FTreeList->setFocus();
}

QWidget* TQuilloraMainForm::BuildToolbar(QWidget* parent) {
    auto* pnlToolbar = new QWidget(parent);
    pnlToolbar->setObjectName("pnlToolbar");
    auto* layout = new QHBoxLayout(pnlToolbar);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(2);
    // The apToolbar actions sit at the left and the apToolbarEnd actions are pushed to the right
    // by the stretch between them.
    AddActionButtons(layout, apToolbar, pnlToolbar);
    layout->addStretch(1);
    AddActionButtons(layout, apToolbarEnd, pnlToolbar);
    return pnlToolbar;
}

void TQuilloraMainForm::AddActionButtons(QBoxLayout* layout, TMainFormActionPlace place, QWidget* parent) {
    for (const auto& [action, design] : FActions) {
        // Places is a bit set, so an action shows up in every place whose bit it has.
        if (design->Places & place) {
            layout->addWidget(new TPictureButton(action, parent));
        }
    }
}

void TQuilloraMainForm::BuildTreeList(QWidget* parent) {
    // The model is owned by the window but deleted in the destructor before the queue it follows.
    FModel = new TQueueModel(FQueue, this);
    FTreeList = new TQueueView(parent);
    FTreeList->setObjectName("TreeList");
    FTreeList->setModel(FModel);
    // Custom policies make the view and its header emit customContextMenuRequested instead of
    // showing a menu of their own.
    FTreeList->setContextMenuPolicy(Qt::CustomContextMenu);
    FTreeList->header()->setContextMenuPolicy(Qt::CustomContextMenu);
    StyleTreeListHeader();
    FollowTreeList();
    ApplyColumnDesign();
}

void TQuilloraMainForm::StyleTreeListHeader() {
    FTreeList->header()->setStyleSheet(
        QString("QHeaderView::section { background-color: %1; border: 0px; border-right: 1px solid gray;"
                " border-bottom: 1px solid gray; padding: 2px 4px; }")
            .arg(kHeaderColour.name()));
}

void TQuilloraMainForm::FollowTreeList() {
    // A right-click on the header opens the column chooser, wherever it lands.
    connect(FTreeList->header(), &QWidget::customContextMenuRequested, this, [this] { CustomizeColumns(); });
    connect(FTreeList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopupMenu->popup(FTreeList->viewport()->mapToGlobal(at)); });
    connect(FTreeList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateActions(); });
    connect(FTreeList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { UpdateActions(); });
    connect(FTreeList, &TQueueView::FilesDropped, this, &TQuilloraMainForm::AddDroppedFiles);
    connect(FTreeList, &TQueueView::PreviewURLClicked, this, [this](const QModelIndex& index) {
        OpenVideoURL(FModel->RowAt(index.row())->Cells().VideoURL, FDesktop);
    });
    connect(FTreeList, &TQueueView::StatusIconClicked, this, &TQuilloraMainForm::OpenRowByStatus);
    // Enter on a row, as a click on its picture.
    connect(FTreeList, &QAbstractItemView::activated, this, &TQuilloraMainForm::OpenRowByStatus);
}

void TQuilloraMainForm::OpenRowByStatus(const QModelIndex& index) {
    const TQueueRowPtr row = FModel->RowAt(index.row());
    // Going through the action keeps its enabled rule: triggering a disabled QAction does nothing.
    // Rows of other kinds do nothing.
    if (row && row->Kind() == TRowKind::Failed) {
        Action("actShowError")->trigger();
    } else if (row && row->Kind() == TRowKind::EditFirst) {
        Action("actEdit")->trigger();
    }
}

void TQuilloraMainForm::ApplyColumnDesign() {
    for (const TColumnDesign& design : kColumnDesign) {
        // Every column starts at its designed width and visibility; a restored layout replaces
        // these later.
        FTreeList->header()->resizeSection(design.Column, design.Width);
        FTreeList->header()->setSectionHidden(design.Column, !design.Shown);
    }
    // The file size is short and never worth cutting. Only the rows in sight are measured for it: every
    // changed cell measures again, and a thousand durations coming in must not measure a thousand rows
    // each time.
    FTreeList->header()->setSectionResizeMode(TreeListColSize, QHeaderView::ResizeToContents);
    FTreeList->header()->setResizeContentsPrecision(0);
}

// Widens the window when the shown columns' designed widths exceed the list's viewport. For
// example, with the size column measured at 60: 159 + 150 + 60 + 118 + 150 + 80 = 717 for the
// columns shown at start; a viewport 600 wide makes the window 117 wider.
void TQuilloraMainForm::WidenForColumns() {
    const QHeaderView* columns = FTreeList->header();
    int designed = 0;
    for (const TColumnDesign& design : kColumnDesign) {
        if (!columns->isSectionHidden(design.Column)) {
            // A column as wide as its texts counts as wide as they are; the others share what is left.
            const bool fitsItsTexts =
                columns->sectionResizeMode(design.Column) == QHeaderView::ResizeToContents;
            designed += fitsItsTexts ? columns->sectionSize(design.Column) : design.Width;
        }
    }
    const int missing = designed - FTreeList->viewport()->width();
    if (missing > 0) {
        resize(width() + missing, height());
        // The layout is run at once, so the viewport already has its new width when the columns
        // are fitted below.
        layout()->activate();
    }
    // A restored layout keeps its own widths; only the designed layout is reset and fitted.
    if (!FColumnLayoutRestored) {
        for (const TColumnDesign& design : kColumnDesign) {
            if (columns->sectionResizeMode(design.Column) != QHeaderView::ResizeToContents) {
                FTreeList->header()->resizeSection(design.Column, design.Width);
            }
        }
        FTreeList->FitColumnsToWidth();
    }
}

QBoxLayout* TQuilloraMainForm::BuildSideButtons(QWidget* parent) {
    auto* sideButtons = new QVBoxLayout;
    sideButtons->setObjectName("SideButtons");
    sideButtons->setSpacing(2);
    AddActionButtons(sideButtons, apSideBar, parent);
    sideButtons->addStretch(1);
    return sideButtons;
}

QGridLayout* TQuilloraMainForm::BuildProgressBars(QWidget* parent) {
    FCurrProgressLabel = new QLabel(parent);
    FCurrProgressLabel->setObjectName("lCurrProgress");
    FTotalProgressLabel = new QLabel(parent);
    FTotalProgressLabel->setObjectName("lTotalProgress");
    FCurrentFileProgressBar = new TPercentProgressBar(parent);
    FCurrentFileProgressBar->setObjectName("CurrentFileProgressBar");
    FTotalProgressBar = new TPercentProgressBar(parent);
    FTotalProgressBar->setObjectName("TotalProgressBar");
    for (TPercentProgressBar* bar : {FCurrentFileProgressBar, FTotalProgressBar}) {
        // The bars draw their unfilled part in the Base colour, so it is set on each bar's own
        // palette.
        QPalette barPalette = bar->palette();
        barPalette.setColor(QPalette::Base, kBarBackground);
        bar->setPalette(barPalette);
    }
    FCurrProgressLabel->setBuddy(FCurrentFileProgressBar);
    FTotalProgressLabel->setBuddy(FTotalProgressBar);
    FCurrentEstimateLabel = new QLabel(parent);
    FCurrentEstimateLabel->setObjectName("lCurrEstimate");
    FTotalEstimateLabel = new QLabel(parent);
    FTotalEstimateLabel->setObjectName("lTotalEstimate");
    for (QLabel* estimate : {FCurrentEstimateLabel, FTotalEstimateLabel}) {
        // Right-aligned, so the figures end at the same edge on both lines.
        estimate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    auto* bars = new QGridLayout;
    bars->setHorizontalSpacing(8);
    bars->addWidget(FCurrProgressLabel, 0, 0);
    bars->addWidget(FCurrentFileProgressBar, 0, 1);
    bars->addWidget(FTotalProgressLabel, 1, 0);
    bars->addWidget(FTotalProgressBar, 1, 1);
    bars->addWidget(FCurrentEstimateLabel, 0, 2);
    bars->addWidget(FTotalEstimateLabel, 1, 2);
    // Only the bars' column takes spare width; the labels and estimates keep their sizes.
    bars->setColumnStretch(1, 1);
    return bars;
}

void TQuilloraMainForm::BuildPopupMenu() {
    FPopupMenu = new QMenu(this);
    FPopupMenu->setObjectName("PopupMenu");
    std::vector<TBoundAction> entries;
    // Only the actions placed in the popup menu, still in table order.
    std::copy_if(FActions.begin(), FActions.end(), std::back_inserter(entries),
                 [](const TBoundAction& bound) { return bound.Design->Places & apPopupMenu; });
    // Sorted by section, then entry. For example, Remove {1,1}, Edit {1,2} and Reset {1,3} come
    // first, then a separator, then Move up {2,1} and Move down {2,2}.
    std::stable_sort(entries.begin(), entries.end(), [](const TBoundAction& a, const TBoundAction& b) {
        const TPopupMenuSlot& left = a.Design->MenuSlot;
        const TPopupMenuSlot& right = b.Design->MenuSlot;
        return std::tie(left.Section, left.Entry) < std::tie(right.Section, right.Entry);
    });
    for (std::size_t index = 0; index < entries.size(); ++index) {
        // A separator goes wherever the section number changes between neighbours.
        if (index > 0 &&
            entries[index].Design->MenuSlot.Section != entries[index - 1].Design->MenuSlot.Section) {
            FPopupMenu->addSeparator();
        }
        FPopupMenu->addAction(entries[index].Action);
    }
}

void TQuilloraMainForm::FollowRun() {
    FRun->OnLoginNeeded = [this](const std::string& website, const TSiteAccount& stored) {
        AskForLogin(website, stored);
    };
    FRun->OnLoginWithdrawn = [this] {
        if (FLoginPrompt) {
            // Asks Qt to delete the open login prompt on a later turn of the event loop.
            FLoginPrompt->deleteLater();
        }
    };
    FRun->OnStarted = [this] { FRunOnDesktop.Started(); };
    FRun->OnFinished = [this](const std::string& error) { RunFinished(error); };
}

TQueueSelection TQuilloraMainForm::Selection() const {
    TQueueSelection selection;
    // Focused is the current row; Selected follows the order in which the selection model lists
    // the rows.
    selection.Focused = FModel->RowAt(FTreeList->currentIndex().row());
    for (const QModelIndex& index : FTreeList->selectionModel()->selectedRows()) {
        selection.Selected.push_back(FModel->RowAt(index.row()));
    }
    return selection;
}

void TQuilloraMainForm::UpdateActions() {
    const TQueueSelection selection = Selection();
    for (const auto& [action, design] : FActions) {
        // Each action is enabled by its own rule tested against the current selection.
        action->setEnabled(!design->Rule || FQueue.IsEnabled(*design->Rule, selection));
    }
}

void TQuilloraMainForm::FollowQueue(const TQueueChange& change) {
    // Progress changes no action's state; row changes that come in pairs are done only with their
    // second notice.
    switch (change.Kind) {
    case TQueueChangeKind::ProgressChanged:
        ShowProgress();
        return;
    case TQueueChangeKind::RowsAboutToBeInserted:
    case TQueueChangeKind::RowsAboutToBeRemoved:
    case TQueueChangeKind::RowsAboutToBeSwapped:
    case TQueueChangeKind::QueueAboutToBeReset:
        return;
    case TQueueChangeKind::RunStateChanged:
        ShowProgress(); // the figures beside the bars go when the run ends
        UpdateActions();
        return;
    default:
        UpdateActions();
    }
}

void TQuilloraMainForm::ShowProgress() {
    const std::pair<TPercentProgressBar*, TProgressBar> bars[] = {
        {FCurrentFileProgressBar, FQueue.CurrentFileProgress()}, {FTotalProgressBar, FQueue.TotalProgress()}};
    for (const auto& [bar, figures] : bars) {
        bar->SetMinimum(figures.Minimum);
        bar->SetMaximum(figures.Maximum);
        bar->SetPosition(figures.Position);
    }
    // Estimates show only while a file is being sent; at any other time both labels are empty.
    const bool sending = FQueue.IsUploading() && FQueue.CurrentRow();
    FCurrentEstimateLabel->setText(sending ? ShownEstimate(FRun->Estimate().CurrentFile()) : QString());
    FTotalEstimateLabel->setText(sending ? ShownEstimate(FRun->Estimate().Run()) : QString());
    if (FQueue.IsUploading()) {
        // The desktop progress follows the total bar only during an upload.
        FRunOnDesktop.Progressed(FQueue.TotalProgress());
    }
}

void TQuilloraMainForm::ApplyLanguage() {
    setWindowTitle(LanguageText("cSMainFormCaption"));
    FModel->ApplyLanguage();
    FTreeList->SetTexts(LanguageText("cSDragAndDrop"), LanguageText("cSFollowURL"),
                        LanguageText("cSHintClickToSeeError"), LanguageText("cSHintClickToEdit"));
    FTreeList->setAccessibleName(LanguageText("cSAccQueueList"));
    FPopupMenu->setAccessibleName(LanguageText("cSAccPopupMenu"));
    FCurrProgressLabel->setText(LanguageText("cSCurrProgressBar"));
    FTotalProgressLabel->setText(LanguageText("cSTotalProgressBar"));
    // A fixed size: the figures change several times a second, and a label whose size may change lays
    // out the whole window again with each of them.
    for (QLabel* estimate : {FCurrentEstimateLabel, FTotalEstimateLabel}) {
        estimate->setFixedSize(estimate->fontMetrics().horizontalAdvance(LongestEstimateText()),
                               estimate->fontMetrics().height());
    }
    for (const auto& [action, design] : FActions) {
        action->setText(LanguageText(design->CaptionKey));
        // Actions without a hint key keep no tooltip or status tip.
        if (design->HintKey) {
            const QString hint = LanguageText(design->HintKey);
            action->setToolTip(hint);
            action->setStatusTip(hint);
        }
    }
    // Repaints the texts that the view draws itself, such as the drag-and-drop prompt.
    FTreeList->viewport()->update();
}

void TQuilloraMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show widens, centres and starts the start-up steps; later shows do nothing
    // more.
    if (!FShownBefore) {
        FShownBefore = true;
        WidenForColumns();
        if (const QScreen* screen = this->screen()) {
            // The offset between the screen's centre and the frame's centre, added to the current
            // position, centres the frame on the usable part of the screen.
            move(screen->availableGeometry().center() - frameGeometry().center() + pos());
        }
        // After the window is on the screen, so that the messages of these steps sit over it.
        QTimer::singleShot(0, this, [this] { FirstShown(); });
    }
}

void TQuilloraMainForm::FirstShown() {
    ShowDebugFormIfDebugMode(this);
    // A catalogue that failed to load is an error; the warning about the user's own catalogue is
    // shown only when the main one loaded.
    if (!FSession.CatalogueError().empty()) {
        Dialogs().ShowMessage(this, TMessageKind::Error, Utf8(FSession.CatalogueError()));
    } else if (FSession.Catalogue() && !FSession.Catalogue()->OwnCatalogueError().empty()) {
        // The installed websites stay usable; only the user's own ones are left out.
        Dialogs().ShowMessage(this, TMessageKind::Warning, Utf8(FSession.Catalogue()->OwnCatalogueError()));
    }
    // Reserved before loading, so a queue held by another program is already read-only when it is
    // loaded.
    HoldTheQueue();
    // The loaded list is drawn first: the first probe loads the video libraries, which would hold the
    // drawing back by a tenth of a second.
    FDurations.SetShown(false);
    LoadAutosaveQueue();
    // On the next turn, after the loaded list is drawn, duration probing starts again if the
    // Duration column is visible.
    QTimer::singleShot(0, this, [this] { FollowDurationColumn(); });
    // Sets the window's texts and fixes the estimate labels' sizes before files are added.
    ApplyLanguage();
    QStringList files;
    // Files handed over at start go through the same waiting-drop queue as dropped ones.
    for (const std::string& path : FFilesToAdd) {
        files.push_back(Utf8(path));
    }
    AddDroppedFiles(files);
    // nullptr when no update is due.
    FUpdateForm = UpdateCatalogueIfDue(this);
}

void TQuilloraMainForm::LoadAutosaveQueue() {
    const TAutosaveLoad load = FSession.LoadAutosave(FQueue);
    if (!load.Error.empty()) {
        QString message = Utf8(load.Error);
        // When the damaged queue was kept as a file, the message also says where.
        if (!load.KeptAs.empty()) {
            message += "\n\n" + LanguageText("cSDamagedQueueKept", {load.KeptAs.string()});
        }
        Dialogs().ShowMessage(this, TMessageKind::Error, message);
    }
}

void TQuilloraMainForm::HoldTheQueue() {
    std::string heldBy;
    try {
        // Three outcomes: reserved, and nothing more happens; held by another program, which is
        // named; or an error. In the last two the window becomes read-only and starts retrying.
        if (FSession.HoldAutosave(heldBy)) {
            return;
        }
        Dialogs().ShowMessage(this, TMessageKind::Warning, LanguageText("cSQueueHeldElsewhere", {heldBy}));
        ShowReadOnly(LanguageText("cSQueueHeldBy", {heldBy}));
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, TMessageKind::Warning,
                              LanguageText("cSQueueNotReserved", {error.what()}));
        ShowReadOnly(LanguageText("cSQueueNotReservedLine", {error.what()}));
    }
}

void TQuilloraMainForm::ShowReadOnly(const QString& reason) {
    FQueue.SetReadOnly(true);
    // A read-only queue refuses drops; waiting drops stay queued until it can be held.
    FTreeList->SetTakesFiles(false);
    FReadOnlyLine->setText(reason);
    FReadOnlyLine->show();
    FLockRetry->start();
}

// Runs on each tick of FLockRetry. While the queue stays held elsewhere or fails, only the line's
// text is updated. Once held, the window leaves read-only mode, reloads the queue, takes drops
// again, and resumes the waiting drops that TakeNextDrop skipped while read-only.
void TQuilloraMainForm::TryToHoldTheQueue() {
    std::string heldBy;
    try {
        if (!FSession.HoldAutosave(heldBy)) {
            FReadOnlyLine->setText(LanguageText("cSQueueHeldBy", {heldBy}));
            return;
        }
    } catch (const std::exception& error) {
        FReadOnlyLine->setText(LanguageText("cSQueueNotReservedLine", {error.what()}));
        return;
    }
    FLockRetry->stop();
    FReadOnlyLine->hide();
    // The other program may have changed the queue meanwhile, and this window changed nothing.
    FQueue.SetReadOnly(false);
    LoadAutosaveQueue();
    FTreeList->SetTakesFiles(true);
    UpdateActions();
    TakeNextDrop();
}

void TQuilloraMainForm::closeEvent(QCloseEvent* event) {
    // While a run is on, closing is refused. The user is asked once; on yes the run is aborted and
    // the window closes itself again on a later turn, when Running() is false. FClosingAfterRun
    // keeps a second close from asking again while the abort is under way.
    if (FRun->Running()) {
        event->ignore();
        if (!FClosingAfterRun &&
            Dialogs().AskYesNo(this, TAskKind::Confirmation, LanguageText("cSExitWarning"))) {
            FClosingAfterRun = true;
            FRun->AbortThen([this] { QTimer::singleShot(0, this, &QWidget::close); });
        }
        return;
    }
    if (FUpdateForm) {
        // A catalogue update still running is cancelled.
        FUpdateForm->reject();
    }
    StoreColumnLayout();
    event->accept();
}

void TQuilloraMainForm::EndNow() {
    // From here TakeNextDrop skips drops that would need a question.
    FEnding = true;
    // Nobody will answer a question any more, a message box included; a drop already answered is added
    // whole.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
            // Every visible dialog is answered with Cancel, message boxes included.
            dialog->reject();
        }
    }
    // Adds the remaining files of the current drop at once. When it ends, TakeNextDrop may start
    // the next waiting drop without asking, which sets FPendingDrop again, so the loop runs until
    // only drops needing a question remain, and those are logged and skipped.
    while (FPendingDrop) {
        AddNextDroppedFile();
    }
    if (FRun->Running()) {
        FClosingAfterRun = true;
        FRun->AbortThen([this] { QTimer::singleShot(0, this, &QWidget::close); });
        return;
    }
    close();
}

void TQuilloraMainForm::KeepQueue() {
    StoreColumnLayout();
    try {
        // A failure to keep the queue is only logged.
        FSession.Keep(FRun->ItemsToKeep());
    } catch (const std::exception& error) {
        DebugLog(error.what());
    }
}

void TQuilloraMainForm::FollowDurationColumn() {
    // Durations are probed only while their column is visible.
    FDurations.SetShown(!FTreeList->header()->isSectionHidden(TreeListColVideoDuration));
}

void TQuilloraMainForm::RestoreColumnLayout() {
    try {
        const auto key = TRegistryKey::Open(kGridSettingsKey);
        const auto state = key ? key->ReadBinary(kHeaderStateValue) : std::nullopt;
        if (state) {
            // True only when the saved state was restored; WidenForColumns then keeps its widths.
            FColumnLayoutRestored = FTreeList->header()->restoreState(QByteArray::fromStdString(*state));
        }
    } catch (const std::exception& error) {
        DebugLog(error.what());
    }
}

void TQuilloraMainForm::StoreColumnLayout() const {
    try {
        // The key is removed and created again, so it holds only the newly saved state.
        TRegistryKey::Delete(kGridSettingsKey);
        TRegistryKey::OpenOrCreate(kGridSettingsKey)
            .WriteBinary(kHeaderStateValue, FTreeList->header()->saveState().toStdString());
    } catch (const std::exception& error) {
        DebugLog(error.what());
    }
}

void TQuilloraMainForm::Upload() {
    FRun->Start();
}

void TQuilloraMainForm::Abort() {
    FQueue.Abort();
}

void TQuilloraMainForm::Remove() {
    TQueueQuestionsFor questions(this);
    FQueue.Remove(Selection(), questions);
}

void TQuilloraMainForm::Reset() {
    FQueue.Reset(Selection());
}

void TQuilloraMainForm::MoveUp() {
    FQueue.MoveUp(Selection());
    // Keeps the moved current row in sight.
    FTreeList->scrollTo(FTreeList->currentIndex());
}

void TQuilloraMainForm::MoveDown() {
    FQueue.MoveDown(Selection());
    FTreeList->scrollTo(FTreeList->currentIndex());
}

void TQuilloraMainForm::ClearList() {
    TQueueQuestionsFor questions(this);
    FQueue.ClearList(questions);
}

void TQuilloraMainForm::SelectAll() {
    FTreeList->selectAll();
}

void TQuilloraMainForm::UnselectAll() {
    FTreeList->clearSelection();
}

void TQuilloraMainForm::CustomizeColumns() {
    QMenu chooser(this);
    QHeaderView* header = FTreeList->header();
    // One checkable entry per column, ticked when the column is visible; each toggle takes effect
    // at once through ShowColumn while the menu stays modal at the cursor.
    for (int column = 0; column < kQueueColumnCount; ++column) {
        QAction* entry =
            chooser.addAction(FModel->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        entry->setCheckable(true);
        entry->setChecked(!header->isSectionHidden(column));
        connect(entry, &QAction::toggled, this, [this, column](bool shown) { ShowColumn(column, shown); });
    }
    chooser.exec(QCursor::pos());
}

void TQuilloraMainForm::ShowColumn(int column, bool shown) {
    QHeaderView* header = FTreeList->header();
    header->setSectionHidden(column, !shown);
    // A column shown again with a width under 20 pixels, for example 0 from a saved layout, gets
    // the default width so it can be seen.
    if (shown && header->sectionSize(column) < 20) {
        header->resizeSection(column, header->defaultSectionSize());
    }
    FTreeList->FitColumnsToWidth();
    FollowDurationColumn();
}

void TQuilloraMainForm::LoadBatch() {
    const auto fileName = Dialogs().OpenFileName(this, LanguageText("cSOpenBatchTitle"), BatchFilter());
    // Tested again after the file dialog, since the queue can change while that dialog's event
    // loop runs.
    if (!fileName || !FQueue.IsEnabled(qaLoadBatch)) {
        return;
    }
    try {
        FQueue.LoadBatch(fileName->toStdString());
    } catch (const EWrongBatch& error) {
        // A wrong batch file reports its own text through DisplayText; any other failure shows the
        // exception's message.
        Dialogs().ShowMessage(this, TMessageKind::Error, Utf8(DisplayText(error.Text())));
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, TMessageKind::Error, Utf8(error.what()));
    }
}

void TQuilloraMainForm::SaveBatch() {
    const auto fileName =
        Dialogs().SaveFileName(this, LanguageText("cSSaveBatchTitle"), BatchFilter(), "xml");
    if (!fileName || !FQueue.IsEnabled(qaSaveBatch)) {
        return;
    }
    try {
        FQueue.SaveBatch(fileName->toStdString());
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, TMessageKind::Error, Utf8(error.what()));
    }
}

void TQuilloraMainForm::CopyURL() {
    FQueue.CopyURL(Selection(), FDesktop);
}

void TQuilloraMainForm::OpenURLInBrowser() {
    FQueue.OpenURLInBrowser(Selection(), FDesktop);
}

void TQuilloraMainForm::GenerateReport() {
    const std::vector<std::string> lines = FQueue.GenerateReport();
    QString text;
    for (const std::string& line : lines) {
        // Each report line ends with a newline, the last one included.
        text += Utf8(line) + "\n";
    }
    // The text is on the clipboard even if saving the page is then cancelled.
    QGuiApplication::clipboard()->setText(text);
    const auto fileName =
        Dialogs().SaveFileName(this, LanguageText("cSSaveReportTitle"), FileFilter("cSWebPages"), "html");
    if (!fileName) {
        return;
    }
    try {
        WriteFileAtomically(fileName->toStdString(), FQueue.GenerateReportPage());
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, TMessageKind::Error, Utf8(error.what()));
    }
}

void TQuilloraMainForm::Options() {
    TOptionsForm options(FSession.LanguageName(), this);
    // The language is reloaded and applied only when Options ends with OK.
    if (options.exec() == QDialog::Accepted) {
        FSession.LoadLanguage();
        ApplyLanguage();
    }
}

void TQuilloraMainForm::Help() {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(GetHelpFileName())));
}

void TQuilloraMainForm::About() {
    TAboutForm about(this);
    about.exec();
}

void TQuilloraMainForm::Exit() {
    close();
}

void TQuilloraMainForm::ShowError() {
    // No error text for the selection: no window.
    if (const auto errorText = FQueue.ShowError(Selection())) {
        auto* form = new TShowErrorForm(Utf8(DisplayText(*errorText)), this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->setWindowModality(Qt::WindowModal);
        FErrorForm = form;
        form->open();
    }
}

void TQuilloraMainForm::AddVideo() {
    OpenAddVideoForm(nullptr);
}

void TQuilloraMainForm::EditVideo() {
    if (const TQueueRowPtr row = Selection().Focused) {
        OpenAddVideoForm(row);
    }
}

void TQuilloraMainForm::OpenAddVideoForm(const TQueueRowPtr& row) {
    const auto catalogue = ProgramCatalogue();
    // Only one add or edit window at a time; a second request is ignored.
    if (FAddVideo) {
        return;
    }
    if (!catalogue) {
        Dialogs().ShowMessage(this, TMessageKind::Error, LanguageText("cSNoCatalogueToAdd"));
        return;
    }
    TAddVideoForm* form = nullptr;
    try {
        // The form's constructor may throw; its message is shown and no window opens.
        form = new TAddVideoForm(*catalogue, row ? row->Item().get() : nullptr, this);
    } catch (const std::exception& error) {
        Dialogs().ShowMessage(this, TMessageKind::Error, Utf8(error.what()));
        return;
    }
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    FAddVideo = form;
    // On OK the form's item is copied into a new shared item: it replaces the edited row, or is
    // appended when adding.
    connect(form, &QDialog::accepted, this, [this, form, row] {
        auto item = std::make_shared<TUploadItem>(form->Item());
        if (row) {
            FQueue.ReplaceItem(row, std::move(item));
        } else {
            FQueue.AppendItem(std::move(item));
        }
    });
    form->open();
}

void TQuilloraMainForm::ShowProperties() {
    if (const auto properties = FQueue.ShowProperties(Selection())) {
        auto* form = new TPropertiesForm(*properties, this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->setWindowModality(Qt::WindowModal);
        FPropertiesForm = form;
        form->open();
    }
}

void TQuilloraMainForm::AddDroppedFiles(const QStringList& paths) {
    // An empty list is ignored; any other waits its turn.
    if (!paths.isEmpty()) {
        FWaitingDrops.push_back(paths);
        TakeNextDrop();
    }
}

void TQuilloraMainForm::TakeNextDrop() {
    // Waits while a drop is being added, the website chooser is open or the queue is read-only;
    // each of those calls this again when it ends.
    if (FWaitingDrops.empty() || FPendingDrop || FSelectWebsites || FQueue.ReadOnly()) {
        return;
    }
    const QStringList paths = FWaitingDrops.front();
    FWaitingDrops.pop_front();
    if (!ProgramCatalogue()) {
        // Without a catalogue, every waiting drop is given up, with one message.
        FWaitingDrops.clear();
        Dialogs().ShowMessage(this, TMessageKind::Error, LanguageText("cSNoCatalogueToDrop"));
        return;
    }
    const TDropWebsites choice = ChooseDropWebsites();
    // The websites are known without asking, so the drop starts at once.
    if (!choice.AskUser) {
        StartDrop(paths, choice.Websites);
        return;
    }
    if (FEnding) {
        // While the program ends no question can be asked, so this drop is logged and skipped and
        // the next one is taken.
        DebugLog("The program ends before the websites for " + std::to_string(paths.size()) +
                 " dropped files were chosen; they are not added.");
        TakeNextDrop();
        return;
    }
    auto* form = new TSelectWebsitesForm(ProgramWebsiteNames(), ProgramOwnWebsiteNames(), this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::WindowModal);
    FSelectWebsites = form;
    connect(form, &QDialog::accepted, this,
            [this, form, paths] { StartDrop(paths, form->SelectedWebsites()); });
    // After the answer has started its drop, or after Cancel: the next drop's turn.
    connect(form, &QDialog::finished, this, [this] {
        FSelectWebsites = nullptr;
        // The next drop starts on a later turn, not inside the closing chooser's finished signal.
        QTimer::singleShot(0, this, &TQuilloraMainForm::TakeNextDrop);
    });
    form->open();
}

void TQuilloraMainForm::OpenHandedOverFiles(const QStringList& paths) {
    BringToFront(*this);
    AddDroppedFiles(paths);
}

void TQuilloraMainForm::StartDrop(const QStringList& paths, std::vector<std::string> websites) {
    // Done counts the files already added and starts at 0.
    FPendingDrop = TPendingDrop{paths, std::move(websites), 0};
    QTimer::singleShot(0, this, &TQuilloraMainForm::AddNextDroppedFile);
}

void TQuilloraMainForm::AddNextDroppedFile() {
    const auto catalogue = ProgramCatalogue();
    // With no drop pending or no catalogue left, any pending drop is ended.
    if (!FPendingDrop || !catalogue) {
        FPendingDrop.reset();
        return;
    }
    TPendingDrop& drop = *FPendingDrop;
    // One file per call, each on its own event-loop turn, so the window keeps answering during a
    // large drop.
    quillora::DropFiles(FQueue, {drop.Paths[drop.Done].toStdString()}, drop.Websites, *catalogue);
    ++drop.Done;
    if (drop.Done < drop.Paths.size()) {
        // For example, after the 3rd of 10 files the status line is given 3 and 10.
        statusBar()->showMessage(
            LanguageText("cSAddingFiles", {std::to_string(drop.Done), std::to_string(drop.Paths.size())}));
        QTimer::singleShot(0, this, &TQuilloraMainForm::AddNextDroppedFile);
        return;
    }
    statusBar()->clearMessage();
    FPendingDrop.reset();
    TakeNextDrop();
}

void TQuilloraMainForm::AskForLogin(const std::string& website, const TSiteAccount& stored) {
    // The form is given the run's LoginRejected value.
    auto* prompt = new TLoginForm(website, stored, this, FRun->LoginRejected());
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowModality(Qt::WindowModal);
    FLoginPrompt = prompt;
    connect(prompt, &QDialog::finished, this, [this, prompt](int result) {
        // The finished signal of a prompt that has since been replaced does not answer the run.
        if (FLoginPrompt != prompt) {
            return;
        }
        FLoginPrompt = nullptr;
        // Cancel or closing answers with no account.
        FRun->AnswerLogin(result == QDialog::Accepted ? std::optional(prompt->Answer()) : std::nullopt);
    });
    prompt->open();
}

void TQuilloraMainForm::RunFinished(const std::string& error) {
    // The desktop is told of the run's end with its tally before any error message shows.
    FRunOnDesktop.Ended(FRun->Tally());
    if (!error.empty()) {
        Dialogs().ShowMessage(this, TMessageKind::Error, Utf8(error));
    }
    UpdateActions();
}

} // namespace quillora
