/*
 * Drives the main upload window through its fixture. Each test opens the window, fills its upload
 * queue with items, selects rows and triggers named actions. It then checks enabled states, row
 * statuses, bar texts, saved batch files and the dialogs the scripted dialogs recorded. The form's
 * action table is the reference for every action's places, shortcut and enabling rule. Runs go
 * against a local test website, and the tests wait through ProcessEventsUntil, whose false result
 * fails the test. Settings are written before the window opens, and closing then reopening the
 * window checks what persists.
 */
#include "MainFormFixture.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "TestEnvironment.h"
#include "VideoClips.h"
#include "application/uBatchFile.h"
#include "application/uProgramSession.h"
#include "application/uQueueLock.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "gui/components/uFormPanelView.h"
#include "gui/components/uPercentProgressBar.h"
#include "gui/dialogs/frmAbout.h"
#include "gui/dialogs/frmAddVideo.h"
#include "gui/dialogs/frmLogin.h"
#include "gui/dialogs/frmOptions.h"
#include "gui/dialogs/frmProperties.h"
#include "gui/dialogs/frmSelectWebsites.h"
#include "gui/dialogs/frmShowError.h"
#include "gui/mainform/frmMainForm.h"
#include "gui/queue/uQueueModel.h"
#include "gui/queue/uQueueView.h"
#include "localization/uLanguage.h"
#include "settings/uPaths.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Counts the events of one type delivered to the objects it watches.
class TEventCounter : public QObject {
public:
    // Counts only events whose type equals the one given here; the count starts at zero and goes
    // back to zero only through Reset.
    explicit TEventCounter(QEvent::Type type) : FType(type) {}
    int Count() const { return FCount; }
    void Reset() { FCount = 0; }

protected:
    // Adds one for a matching event and then hands the event to the base filter, which does not
    // stop it, so watched widgets behave as they would without the counter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        FCount += event->type() == FType ? 1 : 0;
        return QObject::eventFilter(watched, event);
    }

private:
    QEvent::Type FType;
    int FCount = 0;
};

// Answers the modal window of type T that the next step opens, once that window's own loop runs.
template <typename T>
void WhenShown(std::function<void(T&)> answer) {
    // A zero-delay timer fires only when an event loop runs again, and that loop is the modal
    // window's own, started by the next step; answering at once would run before the window
    // exists.
    QTimer::singleShot(0, [answer] {
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        // ASSERT_NE inside the lambda returns only from the lambda, so a missing window skips the
        // answer and does not end the test there.
        ASSERT_NE(window, nullptr);
        answer(*window);
    });
}

// The addresses handed to the desktop to open.
class TOpenedURLs : public QObject {
    Q_OBJECT
public:
    explicit TOpenedURLs(const QString& scheme) : FScheme(scheme) {
        // Routes desktop requests to open an address of this scheme to the Open slot, so they are
        // collected in URLs instead of reaching a browser.
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    // The handler is removed on destruction so the desktop services never keep a pointer to a
    // destroyed object.
    ~TOpenedURLs() override { QDesktopServices::unsetUrlHandler(FScheme); }

    std::vector<QUrl> URLs;

public slots:
    // The slot name must match the "Open" string passed to setUrlHandler, because the slot is
    // looked up by that name.
    void Open(const QUrl& url) { URLs.push_back(url); }

private:
    QString FScheme;
};

TEST_F(MainFormTest, ActionsFollowTheQueuesRulesForTheListsSelection) {
    OpenWindow();
    TUploadQueue& queue = form->Queue();
    // The rows are an uploaded one with an address, a ready one, and a last one on the second
    // website; the cases below select among these three.
    queue.AppendItem(Item("DemoTube", "uploaded", "Uploaded", "http://127.0.0.1/watch/1"));
    queue.AppendItem(Item("DemoTube", "ready"));
    queue.AppendItem(Item("DemoTube Open", "last"));

    struct TCase {
        const char* Name;
        std::vector<int> Selected;
        int Current;
        std::vector<const char*> On;
        std::vector<const char*> Off;
    };
    // Row 0 is already uploaded, so it can be reset, shown and copied but not edited. Row 1 can
    // move both ways, and row 2 cannot move down. Selecting rows 0 and 1 together still allows
    // Remove but not Reset, so an action switches off when any selected row forbids it.
    const std::vector<TCase> cases = {
        {"uploaded row",
         {0},
         0,
         {"actAdd", "actShowProperties", "actReset", "actRemove", "actCopyURL", "actMoveDown"},
         {"actMoveUp", "actEdit"}},
        {"first row",
         {1},
         1,
         {"actAdd", "actEdit", "actRemove", "actMoveUp", "actMoveDown"},
         {"actReset", "actCopyURL"}},
        {"last row", {2}, 2, {"actMoveUp"}, {"actMoveDown"}},
        {"mixed selection", {0, 1}, 0, {"actRemove"}, {"actReset"}},
    };
    for (const TCase& c : cases) {
        Select(c.Selected, c.Current);
        for (const char* action : c.On) {
            EXPECT_TRUE(Enabled(action)) << c.Name << ": " << action;
        }
        for (const char* action : c.Off) {
            EXPECT_FALSE(Enabled(action)) << c.Name << ": " << action;
        }
        // These four actions and Upload stay enabled whatever is selected, and Abort stays off
        // because no run has started.
        for (const char* action : {"actOptions", "actHelp", "actAbout", "actExit"}) {
            EXPECT_TRUE(Enabled(action)) << c.Name << ": " << action;
        }
        EXPECT_TRUE(Enabled("actUpload")) << c.Name;
        EXPECT_FALSE(Enabled("actAbort")) << c.Name;
    }

    // Move Up keeps the moved row current and selected, so it can be moved on.
    Select({2}, 2);
    // Two moves take the last row from 2 to 1, then from 1 to 0; the second move works only
    // because the first left the row current.
    Trigger("actMoveUp");
    Trigger("actMoveUp");
    EXPECT_EQ(queue.Rows()[0]->Item()->Title, "last");
    EXPECT_EQ(form->TreeList()->currentIndex().row(), 0);
    // At row 0 Move Up has nowhere to go, so it switches off.
    EXPECT_FALSE(Enabled("actMoveUp"));
}

// Where the window shows each action: one entry per picture button and per popup menu entry.
std::vector<std::pair<QAction*, unsigned>> ShownActions(const TQuilloraMainForm& form) {
    std::vector<std::pair<QAction*, unsigned>> shown;
    // Walks a layout's items in order. Buttons get place until a spacer is met; after that every
    // later button gets afterStretch. Items that are neither a spacer nor a tool button are
    // skipped.
    const auto addButtons = [&shown](const QLayout* layout, unsigned place, unsigned afterStretch) {
        for (int index = 0; index < layout->count(); ++index) {
            if (layout->itemAt(index)->spacerItem()) {
                place = afterStretch;
            } else if (const auto* button = qobject_cast<QToolButton*>(layout->itemAt(index)->widget())) {
                shown.emplace_back(button->defaultAction(), place);
            }
        }
    };
    // Toolbar buttons after the stretch count as a separate place from those before it. The side
    // bar passes the same place twice, so its stretch changes nothing.
    addButtons(form.findChild<QWidget*>("pnlToolbar")->layout(), apToolbar, apToolbarEnd);
    addButtons(form.findChild<QLayout*>("SideButtons"), apSideBar, apSideBar);
    // Separators are skipped; every other popup entry counts once as a menu place.
    for (QAction* entry : form.PopupMenu()->actions()) {
        if (!entry->isSeparator()) {
            shown.emplace_back(entry, apPopupMenu);
        }
    }
    return shown;
}

TEST_F(MainFormTest, EveryActionSitsInThePlacesOfItsTableRowAndOnlyThere) {
    OpenWindow();
    const auto shown = ShownActions(*form);
    std::size_t shownFromTable = 0;
    std::set<QKeySequence> shortcuts;
    for (const TMainFormAction& design : TQuilloraMainForm::ActionTable()) {
        QAction* action = form->Action(design.Name);
        ASSERT_NE(action, nullptr) << design.Name;
        // places is a bit mask of the place constants. A bit that is already set when the action
        // is met again means the action shows twice in one place.
        unsigned places = 0;
        for (const auto& [at, place] : shown) {
            if (at == action) {
                EXPECT_FALSE(places & place) << design.Name << " is shown twice in one place";
                places |= place;
                ++shownFromTable;
            }
        }
        // The mask must equal the table's Places exactly, so a missing place and an extra place
        // both fail.
        EXPECT_EQ(places, design.Places) << design.Name;
        EXPECT_EQ(action->shortcut(), design.Shortcut) << design.Name;
        // A shortcut fires only for an action of the window itself, and never when two actions share it.
        EXPECT_TRUE(form->actions().contains(action)) << design.Name;
        EXPECT_EQ(action->shortcutContext(), Qt::WindowShortcut) << design.Name;
        if (!design.Shortcut.isEmpty()) {
            // insert returns false as its second member when the set already holds the sequence,
            // which catches two table actions on one shortcut.
            EXPECT_TRUE(shortcuts.insert(design.Shortcut).second) << design.Name << " shares its shortcut";
        }
    }
    // Each match above was counted once, so equal totals mean that no button or menu entry belongs
    // to an action outside the table.
    EXPECT_EQ(shownFromTable, shown.size())
        << "every button and menu entry belongs to an action of the table";
}

TEST_F(MainFormTest, EveryActionsEnabledStateFollowsItsRuleAfterEachKindOfChange) {
    OpenWindow();
    TUploadQueue& queue = form->Queue();
    const auto expectRulesFollowed = [&](const char* state) {
        const TQueueSelection selection = form->Selection();
        for (const TMainFormAction& design : TQuilloraMainForm::ActionTable()) {
            // An action without a rule must always be enabled; otherwise the queue decides from
            // the rule and the window's current selection.
            const bool enabled = !design.Rule || queue.IsEnabled(*design.Rule, selection);
            EXPECT_EQ(form->Action(design.Name)->isEnabled(), enabled) << state << ": " << design.Name;
        }
    };

    expectRulesFollowed("an empty queue");
    // Each step below makes one kind of change (a row, the selection, a row's item, the run state,
    // a hold by another program) and then checks every action again.
    const TQueueRowPtr ready = queue.AppendItem(Item("DemoTube", "ready"));
    expectRulesFollowed("a ready row, not selected");
    Select({0}, 0);
    expectRulesFollowed("the ready row selected");
    queue.ReplaceItem(ready, Item("DemoTube", "uploaded", "Uploaded", "http://127.0.0.1/watch/1"));
    expectRulesFollowed("the row uploaded");
    queue.AppendItem(Item("DemoTube Open", "second"));
    expectRulesFollowed("a second row below");
    // BeginRun with an empty callback marks a run without uploading anything, and the current row
    // is set to row 1 by hand.
    queue.BeginRun([] {});
    queue.SetCurrentRow(queue.Rows()[1]);
    expectRulesFollowed("during a run");
    queue.EndRun();
    expectRulesFollowed("after the run");
    queue.SetReadOnly(true);
    expectRulesFollowed("held by another program");
}

TEST_F(MainFormTest, AWholeRunFromTheWindow) {
    StartWebsite({"--account", "bob:secret"});
    // The saved account matches the one the website accepts, so the run needs no login prompt.
    SaveSiteAccount("DemoTube", {"bob", "secret"});
    OpenWindow();
    TUploadQueue& queue = form->Queue();
    queue.AppendItem(Item("DemoTube", "First"));
    queue.AppendItem(Item("DemoTube Open", "Second"));
    std::vector<int> totalPercents;
    // Records the total bar's percent at every progress change, so the test can check afterwards
    // that the total never went back.
    const TConnection listener = queue.Changed.Connect([&](const TQueueChange& change) {
        if (change.Kind == TQueueChangeKind::ProgressChanged) {
            totalPercents.push_back(form->TotalProgressBar()->Percent());
        }
    });

    Trigger("actUpload");
    EXPECT_TRUE(Enabled("actAbort"));
    EXPECT_FALSE(Enabled("actUpload"));
    EXPECT_FALSE(Enabled("actLoadBatch"));
    // Upload does not block the window; the loop runs events until the queue reports the run over.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !queue.IsUploading(); }));

    EXPECT_EQ(StatusOf(0), "Uploaded");
    EXPECT_EQ(StatusOf(1), "Uploaded");
    // Row 0 is read through the queue's cells and row 1 through the model the list shows, so both
    // paths must carry the website's address.
    EXPECT_EQ(queue.Rows()[0]->Cells().VideoURL, website->URL("/watch/1"));
    EXPECT_EQ(form->QueueModel()->index(1, TreeListColURL).data().toString().toStdString(),
              website->URL("/watch/2"));
    EXPECT_EQ(form->CurrentFileProgressBar()->Text(), "100 %");
    EXPECT_EQ(form->TotalProgressBar()->Text(), "100 %");
    ASSERT_FALSE(totalPercents.empty());
    // is_sorted accepts equal neighbours, so the total may pause but never fall.
    EXPECT_TRUE(std::is_sorted(totalPercents.begin(), totalPercents.end()));
    EXPECT_TRUE(Enabled("actUpload"));
    EXPECT_FALSE(Enabled("actAbort"));
    // The run ends with both rows and their results written to the default batch file.
    const auto saved = LoadBatchFile(GetDefaultBatchFileName());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1]->Results.VideoURL, website->URL("/watch/2"));
}

TEST_F(MainFormTest, AbortStopsTheRowAndEmptiesTheBars) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "50"});
    SaveSiteAccount("DemoTube", {"bob", "secret"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));
    form->Queue().AppendItem(Item("DemoTube", "Second"));

    Trigger("actUpload");
    // Abort is sent only after the first file's bar has moved, so it stops a row in the middle of
    // its upload.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CurrentFileProgressBar()->Position() > 0; }));
    Trigger("actAbort");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Queue().IsUploading(); }));

    EXPECT_EQ(StatusOf(0), "Stopped");
    // The second row never started, so its status stays empty rather than Stopped.
    EXPECT_EQ(form->Queue().Rows()[1]->Item()->Results.Status, "");
    // After an abort both bars go back to zero instead of keeping the last position.
    EXPECT_EQ(form->CurrentFileProgressBar()->Position(), 0);
    EXPECT_EQ(form->TotalProgressBar()->Position(), 0);
}

TEST_F(MainFormTest, WhileAFileGoesTheBarsTellSpeedAndTimeLeft) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "20"});
    SaveSiteAccount("DemoTube", {"bob", "secret"});
    OpenWindow();
    auto big = Item("DemoTube", "Big");
    // 16 * 1024 * 1024 bytes, 16 MiB, keeps the first upload going long enough for the speed and
    // time figures to appear.
    WriteFileAtomically(big->Filename, std::string(16 * 1024 * 1024, 'v'));
    form->Queue().AppendItem(big);
    form->Queue().AppendItem(Item("DemoTube", "After"));
    // No figures are shown before a run starts.
    EXPECT_EQ(form->CurrentEstimateLabel()->text(), "");

    Trigger("actUpload");
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return !form->CurrentEstimateLabel()->text().isEmpty() &&
               !form->TotalEstimateLabel()->text().isEmpty();
    }));
    // MatchesRegex must match the whole text, so the label has to hold a per-second speed, a
    // comma, and end in "left".
    EXPECT_THAT(form->CurrentEstimateLabel()->text().toStdString(), ::testing::MatchesRegex(".*/s, .* left"));
    EXPECT_THAT(form->TotalEstimateLabel()->text().toStdString(), ::testing::MatchesRegex(".*/s, .* left"));
    Trigger("actAbort");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Queue().IsUploading(); }));
    // Abort clears both figures as well as the bars.
    EXPECT_EQ(form->CurrentEstimateLabel()->text(), "");
    EXPECT_EQ(form->TotalEstimateLabel()->text(), "");
}

TEST_F(MainFormTest, TheDurationColumnShowsEachVideosLength) {
    // Only the second website is remembered, so each dropped file gives exactly one row.
    WriteRegString(kSettingsKey, "SelWebsites", "DemoTube Open\r\n");
    OpenWindow();
    const std::string clip = (folder.Path() / "clip.mkv").string();
    // Writes a clip two seconds long; the second dropped file comes from Video and its length is
    // expected to be unreadable.
    test::WriteVideoClip(clip, 2);
    form->AddDroppedFiles({QString::fromStdString(clip), QString::fromStdString(Video("stand-in.mp4"))});
    const auto durationOf = [this](int row) {
        return form->QueueModel()->index(row, TreeListColVideoDuration).data().toString().toStdString();
    };
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return !form->AddingDroppedFiles() && form->Queue().Count() == 2 && !durationOf(0).empty() &&
               !durationOf(1).empty();
    }));
    // Two seconds show as 0:02. A file whose length cannot be read shows a dash (U+2014) rather
    // than staying empty, which is why the wait above needs both cells to be non-empty.
    EXPECT_EQ(durationOf(0), "0:02");
    EXPECT_EQ(durationOf(1), "\u2014");
    EXPECT_FALSE(form->TreeList()->isColumnHidden(TreeListColVideoDuration));
}

TEST_F(MainFormTest, ClosingDuringARunAsksAndEndsOnlyAfterTheWorkerStopped) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "50"});
    SaveSiteAccount("DemoTube", {"bob", "secret"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));
    Trigger("actUpload");
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CurrentFileProgressBar()->Position() > 0; }));

    // The next yes/no question is answered No, so close is refused, the window stays, and the
    // upload goes on.
    dialogs.AnswerYesNo(false);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->Queue().IsUploading()) << "No keeps the run going";

    // Yes stops the run, but the window closes only after the worker has ended, so it is still
    // visible right after close returns.
    dialogs.AnswerYesNo(true);
    form->close();
    EXPECT_TRUE(form->isVisible()) << "not before the worker has stopped";
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->isVisible(); }));
    EXPECT_FALSE(form->Queue().IsUploading());
    // The row that was uploading was saved to the batch file as Stopped.
    EXPECT_EQ(LoadBatchFile(GetDefaultBatchFileName())[0]->Results.Status, "Stopped");
    // Each of the two close attempts asked once.
    ASSERT_EQ(dialogs.Asked().size(), 2u);
    EXPECT_EQ(dialogs.Asked()[0].Text, "An upload is in progress. Stop it and exit?");
}

TEST_F(MainFormTest, ARejectedPasswordAsksForTheAccountAndCancelStopsTheRow) {
    StartWebsite({"--account", "bob:secret"});
    // The saved password differs from the one the website accepts, so the website rejects it and
    // the window opens the login prompt.
    SaveSiteAccount("DemoTube", {"bob", "stale"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));
    form->Queue().AppendItem(Item("DemoTube Open", "Second"));

    Trigger("actUpload");
    // The prompt opens during the run, so the test waits on events instead of answering a modal
    // loop.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->LoginPrompt() != nullptr; }));
    TLoginForm* prompt = form->LoginPrompt();
    EXPECT_EQ(prompt->edUsername()->text(), "bob");
    EXPECT_EQ(prompt->edPassword()->text(), "") << "the rejected password was cleared";
    EXPECT_EQ(prompt->lInfo()->text(), "The website refused the password. Please enter it again.");
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_TRUE(Enabled("actAbort")) << "the window stays usable while the prompt is open";
    // Cancelling the prompt stops the row and ends the whole run; row 1 on the second website is
    // never tried.
    prompt->reject();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Queue().IsUploading(); }));

    EXPECT_EQ(StatusOf(0), "Stopped");
    EXPECT_EQ(form->Queue().Rows()[1]->Item()->Results.Status, "");
    // The rejected password is removed from the saved account.
    EXPECT_EQ(ReadSiteAccount("DemoTube").Password, "");
    // No upload was stored on the website under 1.
    EXPECT_FALSE(fs::exists(website->Storage() / "1"));
}

TEST_F(MainFormTest, RowsResultsAndColumnLayoutComeBackAfterARestart) {
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "uploaded", "Uploaded", "http://127.0.0.1/watch/1"));
    form->Queue().AppendItem(Item("DemoTube Open", "waiting"));
    QHeaderView* header = form->TreeList()->header();
    // Title is shown, size hidden and status moved to the first visual place; all three must come
    // back from the layout saved when the window closed.
    header->setSectionHidden(TreeListColTitle, false);
    header->setSectionHidden(TreeListColSize, true);
    header->moveSection(header->visualIndex(TreeListColStatus), 0);
    CloseWindow();

    OpenWindow();
    header = form->TreeList()->header();
    EXPECT_FALSE(header->isSectionHidden(TreeListColTitle));
    EXPECT_TRUE(header->isSectionHidden(TreeListColSize));
    // logicalIndex(0) is the column at the first visual place, which must be the status column
    // moved there before the restart.
    EXPECT_EQ(header->logicalIndex(0), TreeListColStatus);
    ASSERT_EQ(form->Queue().Count(), 2u);
    EXPECT_EQ(StatusOf(0), "Uploaded");
    EXPECT_EQ(form->Queue().Rows()[0]->Cells().VideoURL, "http://127.0.0.1/watch/1");
    // The row added without a status reads as Ready to upload after reloading.
    EXPECT_EQ(StatusOf(1), "Ready to upload");
}

TEST_F(MainFormTest, AnotherLanguageRelabelsColumnsLabelsAndHints) {
    OpenWindow();
    folder.Write("Lang/German.xml", R"(<Language CodePage="1252">
  <string name="cSTreeListWebsite">Webseite</string>
  <string name="cSTreeListURL">Videoadresse</string>
  <string name="cSActUpload">Alle &amp;hochladen</string>
  <string name="cSTotalProgressBar">Gesamtfortschritt:</string>
  <string name="cSHintUpload">Alle Videos hochladen</string>
</Language>
)");
    // The window picks up the loaded language only through ApplyLanguage, which relabels the model
    // headers, labels and actions.
    session.Language()->LoadLanguage("German");
    form->ApplyLanguage();

    EXPECT_EQ(form->QueueModel()->headerData(TreeListColWebsite, Qt::Horizontal, Qt::DisplayRole),
              "Webseite");
    EXPECT_EQ(form->QueueModel()->headerData(TreeListColStatus, Qt::Horizontal, Qt::DisplayRole), "")
        << "a key the language lacks gives an empty text";
    EXPECT_EQ(form->QueueModel()->headerData(TreeListColURL, Qt::Horizontal, Qt::DisplayRole),
              "Videoadresse");
    EXPECT_EQ(form->TotalProgressLabel()->text(), "Gesamtfortschritt:");
    EXPECT_EQ(form->Action("actUpload")->toolTip(), "Alle Videos hochladen");
    // &amp; in the XML becomes a single &, which the action text keeps as its mnemonic marker.
    EXPECT_EQ(form->Action("actUpload")->text(), "Alle &hochladen");
}

TEST_F(MainFormTest, ADamagedAutosaveIsReportedAndKeptAside) {
    // An unclosed tag makes the autosave unreadable when the window opens.
    folder.Write("Save/Default.xml", "<Data><Row");
    OpenWindow();

    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Call, test::TDialogCall::ShowError);
    EXPECT_THAT(dialogs.Asked()[0].Text.toStdString(), HasSubstr("This file is not a valid batch file."));
    // The message names the copy the damaged file was set aside as, whose name starts with
    // Default.damaged-.
    EXPECT_THAT(dialogs.Asked()[0].Text.toStdString(), HasSubstr("Default.damaged-"));
    // Nothing from the damaged file is loaded.
    EXPECT_EQ(form->Queue().Count(), 0u);
}

TEST_F(MainFormTest, DroppedFilesMakeARowPerFileAndRememberedWebsite) {
    WriteRegString(kSettingsKey, "SelWebsites", "DemoTube\r\nDemoTube Open\r\n");
    OpenWindow();
    const QStringList files = {QString::fromStdString(Video("sea.mp4")),
                               QString::fromStdString(Video("city.mp4"))};

    form->AddDroppedFiles(files);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->AddingDroppedFiles(); }));

    std::vector<std::pair<std::string, std::string>> rows;
    for (const TQueueRowPtr& row : form->Queue().Rows()) {
        rows.emplace_back(row->Item()->Website, row->Item()->Title);
    }
    // Rows go file by file, and within each file there is one row per remembered website in the
    // saved order.
    EXPECT_THAT(rows, ElementsAre(std::pair("DemoTube", "sea"), std::pair("DemoTube Open", "sea"),
                                  std::pair("DemoTube", "city"), std::pair("DemoTube Open", "city")));
}

TEST_F(MainFormTest, TheWebsiteQuestionComesFirstWhenTheSettingsAskForIt) {
    WriteRegBool(kSettingsKey, "SelWebsitesDialog", true);
    OpenWindow();
    form->AddDroppedFiles({QString::fromStdString(Video("sea.mp4"))});
    TSelectWebsitesForm* question = form->SelectWebsitesForm();
    ASSERT_NE(question, nullptr);
    // The question is open and not yet answered.
    EXPECT_EQ(form->Queue().Count(), 0u) << "nothing before the answer";

    // Select all then OK adds one row per website for the single file and remembers both websites,
    // each line ending in CR LF.
    question->btnSelAll()->click();
    question->btnOK()->click();
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return form->Queue().Count() == 2 && !form->AddingDroppedFiles(); }));
    EXPECT_EQ(ReadRegString(kSettingsKey, "SelWebsites"), "DemoTube\r\nDemoTube Open\r\n");
}

// Websites of the user's own beside the installed catalogue, in a file only the user may change.
fs::path WriteOwnWebsites(const test::TTempFolder& folder, fs::perms mode) {
    // Writes a single service named Mine, with a title and a file upload in its form.
    const fs::path file =
        folder.Write("OwnWebsites.xml",
                     "<Websites><Service "
                     "name=\"Mine\"><FormBuilder><title/><uploadfile/></FormBuilder><Uploader/></Service>"
                     "</Websites>");
    // replace sets exactly the given mode and drops the bits the file was created with, so the
    // check at start sees only that mode.
    fs::permissions(file, mode, fs::perm_options::replace);
    return file;
}

TEST_F(MainFormTest, AnOwnWebsiteIsMarkedInTheWebsiteQuestionAndItsRowsKeepThePlainName) {
    // Owner read and write only, so the own file is accepted at start without any warning.
    WriteOwnWebsites(folder, fs::perms::owner_read | fs::perms::owner_write);
    WriteRegBool(kSettingsKey, "SelWebsitesDialog", true);
    OpenWindow();
    EXPECT_TRUE(dialogs.Asked().empty());
    form->AddDroppedFiles({QString::fromStdString(Video("sea.mp4"))});
    TSelectWebsitesForm* question = form->SelectWebsitesForm();
    ASSERT_NE(question, nullptr);
    std::vector<std::string> lines;
    for (int line = 0; line < question->clbSelectWS()->count(); ++line) {
        lines.push_back(question->clbSelectWS()->item(line)->text().toStdString());
    }
    // The own website is listed first and marked with " (own)".
    EXPECT_THAT(lines, ElementsAre("Mine (own)", "DemoTube", "DemoTube Open"));

    question->btnOK()->click(); // the first website is ticked when nothing is remembered
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return form->Queue().Count() == 1 && !form->AddingDroppedFiles(); }));
    // The row and the remembered setting both use the plain name, without the mark.
    EXPECT_EQ(form->Queue().Rows()[0]->Item()->Website, "Mine");
    EXPECT_EQ(ReadRegString(kSettingsKey, "SelWebsites"), "Mine\r\n");
}

TEST_F(MainFormTest, AnOwnFileOthersMayChangeIsReportedAtStartAndTheInstalledWebsitesStay) {
    const fs::path own =
        WriteOwnWebsites(folder, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_write);
    OpenWindow();
    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Call, test::TDialogCall::ShowWarning);
    EXPECT_THAT(dialogs.Asked()[0].Text.toStdString(),
                HasSubstr("Your own websites are not used: others may change \"" + own.string() + "\""));
    // Only the installed websites remain after the own file is refused.
    EXPECT_THAT(ProgramWebsiteNames(), ElementsAre("DemoTube", "DemoTube Open"));
}

// The figures beside the bars change several times a second during a run; each change that laid out the
// window again cost its main thread more than the upload's progress itself.
TEST_F(MainFormTest, NewFiguresBesideTheBarsLayOutNothing) {
    OpenWindow();
    // Lets the window finish its first layout passes before the counter starts.
    QApplication::processEvents();
    TEventCounter layouts(QEvent::LayoutRequest);
    for (QWidget* widget : form->findChildren<QWidget*>()) {
        widget->installEventFilter(&layouts);
    }
    form->installEventFilter(&layouts);
    // Runs up to 20 rounds until one round passes with no layout request; round 0 always runs,
    // because the count starts at zero before anything was processed.
    for (int round = 0; round < 20 && (round == 0 || layouts.Count() > 0); ++round) {
        layouts.Reset();
        QApplication::processEvents();
    }
    ASSERT_EQ(layouts.Count(), 0) << "the window is still being laid out";
    // Texts of different widths plus an empty one; any of them that made the window lay out again
    // would post a LayoutRequest to a watched widget.
    const QString figures[] = {"1.2 MiB/s, 0:04 left", "980.5 KiB/s, 12:34:56 left", "5 B/s, 1:00 left", ""};
    for (const char* name : {"lCurrEstimate", "lTotalEstimate"}) {
        auto* estimate = form->findChild<QLabel*>(name);
        ASSERT_NE(estimate, nullptr) << name;
        for (const QString& text : figures) {
            estimate->setText(text);
            QApplication::processEvents();
        }
    }
    EXPECT_EQ(layouts.Count(), 0);
}

TEST_F(MainFormTest, TheDefaultWindowShowsEveryColumnAtItsDesignedWidth) {
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "ready", "Ready to upload"));
    form->Queue().AppendItem(Item("DemoTube", "edit", "Needs editing"));
    QApplication::processEvents();
    const TQueueView* list = form->TreeList();
    const QHeaderView* columns = list->header();
    // Width in pixels each column must have in a window with no saved layout.
    const std::pair<int, int> designed[] = {{TreeListColWebsite, 159},
                                            {TreeListColFilename, 150},
                                            {TreeListColStatus, 118},
                                            {TreeListColURL, 150},
                                            {TreeListColVideoDuration, 80}};
    for (const auto& [column, width] : designed) {
        EXPECT_FALSE(columns->isSectionHidden(column)) << column;
        EXPECT_EQ(columns->sectionSize(column), width) << column;
    }
    // Each status shows whole between the cell's left edge and its picture.
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (int row = 0; row < 2; ++row) {
        const QModelIndex status = form->QueueModel()->index(row, TreeListColStatus);
        const QRect cell = list->visualRect(status);
        const QRect picture = list->StatusIconRect(status);
        // With no picture the text may reach the cell's right edge; right() is the last pixel
        // inside a QRect, so one is added.
        const int end = picture.isEmpty() ? cell.right() + 1 : picture.left();
        const QString text = status.data().toString();
        EXPECT_LE(cell.left() + margin + list->fontMetrics().horizontalAdvance(text) + margin, end)
            << text.toStdString();
    }
    // An index in column 0 is enough, because the picture belongs to the row's status cell; the
    // row that needs editing has one.
    EXPECT_FALSE(list->StatusIconRect(form->QueueModel()->index(1, 0)).isEmpty()) << "the row needs editing";
}

TEST_F(MainFormTest, ClicksOnStatusPicturesAndPreviewAddresses) {
    OpenWindow();
    auto failed = Item("DemoTube", "failed", "Error");
    failed->ErrorText = "The website did not answer.";
    form->Queue().AppendItem(failed);
    form->Queue().AppendItem(Item("DemoTube", "ready"));
    TQueueView* list = form->TreeList();
    // Sizing the list and then processing events lays it out, so the picture rectangle is known
    // before the click.
    list->resize(520, 300);
    QApplication::processEvents();
    const QModelIndex failedRow = form->QueueModel()->index(0, 0);

    const QRect icon = list->StatusIconRect(failedRow);
    ASSERT_FALSE(icon.isEmpty());
    EXPECT_TRUE(list->StatusIconRect(form->QueueModel()->index(1, 0)).isEmpty())
        << "a ready row has no picture";
    // A click at the picture's centre opens the error form with the row's error text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, icon.center());
    ASSERT_NE(form->ErrorForm(), nullptr);
    EXPECT_EQ(form->ErrorForm()->Memo()->toPlainText(), "The website did not answer.");
    form->ErrorForm()->close();

    // With the status column hidden, the pictures neither show nor act.
    list->header()->setSectionHidden(TreeListColStatus, true);
    EXPECT_TRUE(list->StatusIconRect(failedRow).isEmpty());
}

TEST_F(MainFormTest, AQueueAnotherProgramHoldsIsShownButNeverChanged) {
    // Creates the batch file in the Save folder first; the held queue then saves its one row over
    // it.
    folder.Write("Save/Default.xml", "<Data>\r\n</Data>\r\n");
    TUploadQueue held;
    held.AppendItem(Item("DemoTube Open", "queued by the command line"));
    held.SaveBatch(GetDefaultBatchFileName());
    TQueueLock commandLine;
    std::string heldBy;
    // The lock is taken under another program's name before the window opens, so the window finds
    // the queue held.
    ASSERT_TRUE(commandLine.Acquire(GetDefaultBatchFileName(), "quillora-cli", heldBy));

    OpenWindow();

    ASSERT_EQ(dialogs.Asked().size(), 1u);
    EXPECT_EQ(dialogs.Asked()[0].Call, test::TDialogCall::ShowWarning);
    EXPECT_THAT(dialogs.Asked()[0].Text.toStdString(), HasSubstr("in use by quillora-cli (process "));
    ASSERT_EQ(form->Queue().Count(), 1u);
    Select({0}, 0);
    for (const char* action : {"actUpload", "actRemove", "actClearList", "actLoadBatch"}) {
        EXPECT_FALSE(Enabled(action)) << action;
    }
    EXPECT_TRUE(Enabled("actSaveBatch")) << "a copy may still be saved";
    CloseWindow();
    // Closing the window leaves the held file with its single row.
    EXPECT_EQ(LoadBatchFile(GetDefaultBatchFileName()).size(), 1u);
}

TEST_F(MainFormTest, AddAppendsTheDialogsItemAndEditReplacesTheRowsItem) {
    // Remembers the second website as the last used, so a new form starts on it.
    WriteRegString(kSettingsKey, "LastUsedWebsite", "DemoTube Open");
    OpenWindow();
    const auto item = Item("DemoTube Open", "old title");
    item->Description = "Boats";
    item->Tags = "harbour sea";
    item->CustomFields.push_back({"AUTHOR", "Ann"});
    form->Queue().AppendItem(item);

    Select({0}, 0);
    Trigger("actEdit");
    ASSERT_NE(form->AddVideoForm(), nullptr);
    // The second line edit of the form's panel is taken as the title, and the assertion on its
    // text confirms that.
    auto* title = form->AddVideoForm()->pnlMain()->findChildren<QLineEdit*>()[1];
    ASSERT_EQ(title->text(), "old title");
    title->setText("new title");
    QTest::mouseClick(form->AddVideoForm()->btnOK(), Qt::LeftButton);
    // The form is let go only after events have run, so the test waits until the window no longer
    // holds it.
    ASSERT_TRUE(ProcessEventsUntil([this] { return form->AddVideoForm() == nullptr; }));
    ASSERT_EQ(form->Queue().Count(), 1u);
    EXPECT_EQ(form->Queue().Rows()[0]->Item()->Title, "new title");
    // Both the stored item and the cells the list shows take the new title.
    EXPECT_EQ(form->Queue().Rows()[0]->Cells().Title, "new title");

    Trigger("actAdd");
    ASSERT_NE(form->AddVideoForm(), nullptr);
    QTest::mouseClick(form->AddVideoForm()->btnOK(), Qt::LeftButton);
    // OK on an empty new form gives a warning and leaves the form open, so the test rejects it by
    // hand and the count stays at 1.
    EXPECT_EQ(dialogs.Asked().back().Call, test::TDialogCall::ShowWarning) << "an empty form is refused";
    form->AddVideoForm()->reject();
    ASSERT_TRUE(ProcessEventsUntil([this] { return form->AddVideoForm() == nullptr; }));
    EXPECT_EQ(form->Queue().Count(), 1u);
}

TEST_F(MainFormTest, AClickOnAnEditFirstRowsPictureOpensItForEditing) {
    OpenWindow();
    // The row's status is the translated edit-first text, which gives it a picture in the status
    // cell.
    form->Queue().AppendItem(Item("DemoTube Open", "to mend", Translate("cSEditFirst")));
    form->TreeList()->resize(520, 300);
    QApplication::processEvents();
    const QRect icon = form->TreeList()->StatusIconRect(form->QueueModel()->index(0, 0));
    ASSERT_FALSE(icon.isEmpty());
    QTest::mouseClick(form->TreeList()->viewport(), Qt::LeftButton, {}, icon.center());
    ASSERT_NE(form->AddVideoForm(), nullptr);
    // The edit form opens on the row's own website.
    EXPECT_EQ(form->AddVideoForm()->cbWebsite()->currentText(), "DemoTube Open");
    form->AddVideoForm()->reject();
}

TEST_F(MainFormTest, PropertiesShowAnUploadedRowsValuesReadOnly) {
    OpenWindow();
    const auto uploaded = Item("DemoTube", "Harbour", Translate("cSOK"), "http://127.0.0.1/watch/1");
    uploaded->Results.EmbedCode = "<iframe src=\"http://127.0.0.1/embed/1\"></iframe>";
    // The category is kept as 3 and is expected to show as Travel in the first list of the entered
    // data.
    uploaded->Category = "3";
    form->Queue().AppendItem(uploaded);
    Select({0}, 0);
    ASSERT_TRUE(Enabled("actShowProperties"));
    Trigger("actShowProperties");

    TPropertiesForm* properties = form->PropertiesForm();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->edtVideoURL()->text(), "http://127.0.0.1/watch/1");
    EXPECT_TRUE(properties->edtVideoURL()->isReadOnly());
    EXPECT_EQ(properties->memEmbed()->toPlainText(), "<iframe src=\"http://127.0.0.1/embed/1\"></iframe>");
    const auto edits = properties->EnteredData()->findChildren<QLineEdit*>();
    ASSERT_FALSE(edits.isEmpty());
    for (const QLineEdit* edit : edits) {
        EXPECT_TRUE(edit->isReadOnly());
    }
    // The second line edit holds the title, as in the edit form.
    EXPECT_EQ(edits[1]->text(), "Harbour");
    const auto lists = properties->EnteredData()->findChildren<QComboBox*>();
    ASSERT_FALSE(lists.isEmpty());
    EXPECT_EQ(lists[0]->currentText(), "Travel");
    // The category list is disabled, because a combo box offers no read-only mode.
    EXPECT_FALSE(lists[0]->isEnabled());
    QTest::mouseClick(properties->findChild<QPushButton*>("btnCopyURL"), Qt::LeftButton);
    // The copy button puts the video address on the clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "http://127.0.0.1/watch/1");
    properties->close();
}

} // namespace
} // namespace quillora

#include "MainFormTest.moc"
