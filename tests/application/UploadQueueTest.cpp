/*
 * Tests TUploadQueue, the list of upload rows behind the queue window. The tests cover which items
 * count as ready or uploaded, what each row shows, and which actions are enabled for a queue and
 * selection. They also cover how moves, removals, resets, edits, batch files, URL actions and the
 * links report change the rows. Questions and desktop services are fakes that record what was
 * asked and done. TMirror rebuilds the rows from change notices alone, to check that each change
 * is announced before and reported after it. A run is only simulated through BeginRun with an
 * abort callback, SetCurrentRow and EndRun.
 */
#include "QueueFixture.h"
#include "application/uUploadQueue.h"
#include "common/uFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <set>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Answers every question the same way and remembers what was asked; `During` runs while the question
// is open, as events of a run do behind a modal box.
class TQuestions : public IQueueQuestions {
public:
    explicit TQuestions(bool answer) : FAnswer(answer) {}
    // The question is recorded before During runs, so a test sees what was asked even when During
    // changes the queue meanwhile.
    bool AskYesNo(TQuestionKind kind, const std::string& text) override {
        Asked.emplace_back(kind, text);
        if (During) {
            During();
        }
        return FAnswer;
    }
    std::vector<std::pair<TQuestionKind, std::string>> Asked;
    // Empty unless a test needs the queue to change while a question is pending.
    std::function<void()> During;

private:
    bool FAnswer;
};

// Records clipboard copies and opened addresses in order, so a test compares them with expected
// lists instead of touching the desktop.
class TDesktop : public IDesktopServices {
public:
    void CopyToClipboard(const std::string& text) override { Clipboard.push_back(text); }
    void OpenWebAddress(const std::string& url) override { Opened.push_back(url); }
    std::vector<std::string> Clipboard;
    std::vector<std::string> Opened;
};

// A view that only follows the change notices, as a list model does: before each "AboutTo" notice the
// queue must still hold the rows the view knows, and after the notice that follows it the view's copy,
// changed as the notices say, must equal the queue again.
class TMirror {
public:
    // Subscribes to the queue's notices, then copies its rows once; from then on only notices
    // change the copy.
    explicit TMirror(TUploadQueue& queue)
        : FQueue(queue),
          FConnection(queue.Changed.Connect([this](const TQueueChange& change) { Apply(change); })) {
        FRows = queue.Rows();
    }
    const std::vector<TQueueRowPtr>& Rows() const { return FRows; }
    std::vector<TQueueChange> Changes;
    // Notices that came without their announcement, or announcements when the rows had already changed.
    int OutOfStep = 0;

private:
    // The first switch checks pairing. An announcement is out of step if one is already pending or
    // the queue's rows already differ from the copy. A completion is out of step if nothing was
    // announced. Announcements return at once. Completions go on to the second switch, which
    // changes the copy as the notice says, reading inserted rows from the queue by index.
    void Apply(const TQueueChange& change) {
        Changes.push_back(change);
        const auto at = [this](std::size_t index) {
            return FRows.begin() + static_cast<std::ptrdiff_t>(index);
        };
        switch (change.Kind) {
        case TQueueChangeKind::RowsAboutToBeInserted:
        case TQueueChangeKind::RowsAboutToBeRemoved:
        case TQueueChangeKind::RowsAboutToBeSwapped:
        case TQueueChangeKind::QueueAboutToBeReset:
            OutOfStep += FAnnounced || FQueue.Rows() != FRows;
            FAnnounced = true;
            return;
        case TQueueChangeKind::RowsInserted:
        case TQueueChangeKind::RowsRemoved:
        case TQueueChangeKind::RowsSwapped:
        case TQueueChangeKind::QueueReset:
            OutOfStep += !FAnnounced;
            FAnnounced = false;
            break;
        default:
            break;
        }
        switch (change.Kind) {
        case TQueueChangeKind::RowsInserted:
            // Inserting at First + i in turn keeps order: with First 1 and Count 2, queue rows 1
            // and 2 land at copy positions 1 and 2.
            for (std::size_t i = 0; i < change.Count; ++i) {
                FRows.insert(at(change.First + i), FQueue.Rows()[change.First + i]);
            }
            break;
        case TQueueChangeKind::RowsRemoved:
            FRows.erase(at(change.First), at(change.First + change.Count));
            break;
        case TQueueChangeKind::RowsSwapped:
            // A swap notice names only the upper row; it trades places with the row below it.
            std::swap(FRows[change.First], FRows[change.First + 1]);
            break;
        case TQueueChangeKind::QueueReset:
            FRows = FQueue.Rows();
            break;
        default:
            break;
        }
    }

    TUploadQueue& FQueue;
    TConnection FConnection;
    std::vector<TQueueRowPtr> FRows;
    // True between an announcement and its completion.
    bool FAnnounced = false;
};

// Item titles of the rows, so failure output names rows instead of pointers.
std::vector<std::string> Titles(const std::vector<TQueueRowPtr>& rows) {
    std::vector<std::string> titles;
    for (const TQueueRowPtr& row : rows) {
        titles.push_back(row->Item()->Title);
    }
    return titles;
}

// The actions EnabledActions asks about; tests compare the resulting set whole, so an action left
// off this list is never checked.
const std::vector<TQueueAction> kAllActions = {qaAdd,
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
                                               qaGenerateReport};

std::set<TQueueAction> EnabledActions(const TUploadQueue& queue, const TQueueSelection& selection) {
    std::set<TQueueAction> enabled;
    for (const TQueueAction action : kAllActions) {
        if (queue.IsEnabled(action, selection)) {
            enabled.insert(action);
        }
    }
    return enabled;
}

class UploadQueueTest : public test::QueueTest {
protected:
    // Appends rows for the items; their titles name them in failures.
    std::vector<TQueueRowPtr> Fill(const std::vector<TUploadItemPtr>& items) {
        std::vector<TQueueRowPtr> rows;
        for (const TUploadItemPtr& item : items) {
            rows.push_back(queue.AppendItem(item));
        }
        return rows;
    }
    // Makes the row the focus and the only selected row, whereas Select adds a row to the
    // selection and leaves the focus alone.
    void FocusAndSelect(const TQueueRowPtr& row) { selection = TQueueSelection::Of(row); }
    void Select(const TQueueRowPtr& row) { selection.Selected.push_back(row); }

    TUploadQueue queue;
    TQueueSelection selection;
};

// Ready needs an item whose file exists as a regular file and whose website and file name are not
// blank; blanks around the website are accepted. Of the statuses only the loaded language's
// edit-first text blocks readiness. Another language's edit-first text, error rows and uploaded
// rows are still ready.
TEST_F(UploadQueueTest, IsItemReady) {
    const auto missingFile = Item("missing");
    fs::remove(missingFile->Filename);
    const auto blankWebsite = Item("blank website");
    blankWebsite->Website = " \t ";
    const auto blankFilename = Item("blank file name");
    blankFilename->Filename = "  ";
    const auto folder = Item("folder");
    folder->Filename = FolderPath("videos").string();
    const auto paddedWebsite = Item("padded website");
    paddedWebsite->Website = "  DemoTube ";

    const std::vector<std::tuple<const char*, TUploadItemPtr, bool>> cases = {
        {"no item", nullptr, false},
        {"empty status", Item("empty status"), true},
        {"ready status", Item("ready", "Ready to upload"), true},
        {"edit-first status", Item("edit first", "Needs editing"), false},
        {"another language's edit-first text", Item("other language", "Bitte bearbeiten"), true},
        {"error status", Item("error", "Error"), true},
        {"uploaded", UploadedItem("uploaded"), true},
        {"missing file", missingFile, false},
        {"blank website", blankWebsite, false},
        {"blank file name", blankFilename, false},
        {"a folder, not a file", folder, false},
        {"website with blanks around it", paddedWebsite, true},
    };
    for (const auto& [name, item, ready] : cases) {
        EXPECT_EQ(IsItemReady(item.get()), ready) << name;
    }
}

// Uploaded needs both the uploaded kind and a URL. The German uploaded text is not a text of the
// loaded English language, so it does not count even with a URL.
TEST_F(UploadQueueTest, IsItemUploaded) {
    const std::vector<std::tuple<const char*, TUploadItemPtr, bool>> cases = {
        {"no item", nullptr, false},
        {"uploaded with URL", UploadedItem("a"), true},
        {"uploaded without URL", Item("b", "Uploaded"), false},
        {"error with URL", Item("c", "Error", "http://127.0.0.1/c"), false},
        {"empty status with URL", Item("d", "", "http://127.0.0.1/d"), false},
        {"another language's uploaded text", Item("e", "Hochgeladen", "http://127.0.0.1/e"), false},
    };
    for (const auto& [name, item, uploaded] : cases) {
        EXPECT_EQ(IsItemUploaded(item.get()), uploaded) << name;
    }
}

// Each row keeps a status text and a kind. After German is loaded and the rows are redrawn, the
// stored texts stay English and only the empty status is shown in German. The kinds still decide
// what happens: the uploaded row cannot be edited and is the only one in the report, and the
// edit-first row is skipped.
TEST_F(UploadQueueTest, RowsKeepTheirKindsWhenTheLanguageChanges) {
    const auto rows = Fill({UploadedItem("done"), Item("unfinished", "Needs editing"), Item("new")});

    WriteLanguage("German", R"(<Language CodePage="1252">
  <string name="cSReadyToUpload">Bereit zum Hochladen</string>
  <string name="cSEditFirst">Bitte bearbeiten</string>
  <string name="cSOK">Hochgeladen</string>
</Language>
)");
    // ShowItem redraws each row's cells with the language now loaded.
    for (const auto& row : rows) {
        queue.ShowItem(row);
    }

    // The texts stay in the language they were set in; what they say stays too, so the uploaded
    // video is not sent again and the unfinished row is not sent at all.
    EXPECT_EQ(rows[0]->Cells().Status, "Uploaded");
    EXPECT_EQ(rows[1]->Cells().Status, "Needs editing");
    EXPECT_EQ(rows[2]->Cells().Status, "Bereit zum Hochladen");
    EXPECT_THAT(std::vector<TRowKind>({rows[0]->Kind(), rows[1]->Kind(), rows[2]->Kind()}),
                ElementsAre(TRowKind::Uploaded, TRowKind::EditFirst, TRowKind::Ready));
    EXPECT_EQ(SkipReasonOf(rows[0]->Item().get()), TRowSkip::Uploaded);
    EXPECT_EQ(SkipReasonOf(rows[1]->Item().get()), TRowSkip::NeedsEditing);
    EXPECT_FALSE(queue.IsEnabled(qaEdit, TQueueSelection::Of(rows[0])));
    EXPECT_TRUE(queue.IsEnabled(qaShowProperties, TQueueSelection::Of(rows[0])));
    EXPECT_EQ(queue.GenerateReport().size(), 1u);
}

// An empty status is shown as Ready or Needs editing, depending on whether the item is ready, but
// the item's status stays empty; an unknown status text is shown as it stands. AppendItem ignores
// a null item, returns null and adds no row.
TEST_F(UploadQueueTest, AnEmptyStatusShowsReadyOrEditFirstWithoutEnteringTheItem) {
    const auto missing = Item("missing");
    fs::remove(missing->Filename);
    const auto rows = Fill({Item("ready"), missing, Item("running", "Sending the file")});

    EXPECT_EQ(rows[0]->Cells().Status, "Ready to upload");
    EXPECT_EQ(rows[1]->Cells().Status, "Needs editing");
    EXPECT_EQ(rows[2]->Cells().Status, "Sending the file");
    EXPECT_EQ(rows[0]->Item()->Results.Status, "");
    EXPECT_EQ(rows[1]->Item()->Results.Status, "");
    EXPECT_EQ(queue.AppendItem(nullptr), nullptr);
    EXPECT_EQ(queue.Count(), 3u);
}

// An unknown status text, another language's included, gives the InProgress kind; SetStatus sets
// the text and the kind together.
TEST_F(UploadQueueTest, EachRowSaysWhatItIs) {
    const auto missing = Item("missing");
    fs::remove(missing->Filename);
    const auto rows = Fill({Item("ready"), missing, UploadedItem("uploaded"), Item("failed", "Error"),
                            Item("stopped", "Stopped"), Item("running", "Sending the file"),
                            Item("other language", "Hochgeladen")});
    EXPECT_THAT(std::vector<TRowKind>({rows[0]->Kind(), rows[1]->Kind(), rows[2]->Kind(), rows[3]->Kind(),
                                       rows[4]->Kind(), rows[5]->Kind(), rows[6]->Kind()}),
                ElementsAre(TRowKind::Ready, TRowKind::EditFirst, TRowKind::Uploaded, TRowKind::Failed,
                            TRowKind::Stopped, TRowKind::InProgress, TRowKind::InProgress));

    queue.SetStatus(rows[5], TRowKind::Uploaded, "Uploaded");
    EXPECT_EQ(rows[5]->Kind(), TRowKind::Uploaded);
}

// Sizes are shown in whole kilobytes rounded down: 1500000 / 1024 is about 1464.8, shown as 1464
// kb. A missing file, an empty name and a folder all show 0 kb. FileNamePart keeps only the last
// part of a path.
TEST_F(UploadQueueTest, TheSizeCellTellsWholeKilobytes) {
    const auto sizeShown = [this](const std::string& file) {
        const auto item = Item("row of a file of some size");
        item->Filename = file;
        return queue.AppendItem(item)->Cells().FileSize;
    };
    const std::vector<std::pair<std::size_t, std::string>> cases = {
        {0, "0 kb"}, {1023, "0 kb"}, {1024, "1 kb"}, {2047, "1 kb"}, {1500000, "1464 kb"}};
    for (const auto& [size, text] : cases) {
        EXPECT_EQ(sizeShown(VideoFile("size.mp4", size)), text) << size;
    }
    EXPECT_EQ(sizeShown(FolderPath("missing.mp4").string()), "0 kb");
    EXPECT_EQ(sizeShown(""), "0 kb");
    EXPECT_EQ(sizeShown(FolderPath("videos").string()), "0 kb");
    EXPECT_EQ(FileNamePart("/home/anna/Videos/clip.mp4"), "clip.mp4");
    EXPECT_EQ(FileNamePart("clip.mp4"), "clip.mp4");
}

// Add, ShowError and GenerateReport are on in every writable state. rowsIdle adds what any
// non-empty idle queue allows. running removes Upload, LoadBatch, SaveBatch and Edit and adds
// Abort. Edit follows the focused row, Remove needs a selection, and moving needs a neighbour on
// that side of the focused row.
TEST_F(UploadQueueTest, EnabledWhen) {
    struct TCase {
        const char* Name;
        std::function<void()> Setup;
        std::set<TQueueAction> Enabled;
    };
    const std::set<TQueueAction> always = {qaAdd, qaShowError, qaGenerateReport};
    const auto with = [&always](std::set<TQueueAction> more) {
        more.insert(always.begin(), always.end());
        return more;
    };
    const std::set<TQueueAction> rowsIdle =
        with({qaClearList, qaSelectAll, qaUnselectAll, qaUpload, qaLoadBatch, qaSaveBatch});
    const auto plus = [](std::set<TQueueAction> base, std::set<TQueueAction> more) {
        base.insert(more.begin(), more.end());
        return base;
    };
    const auto minus = [](std::set<TQueueAction> base, std::set<TQueueAction> less) {
        for (const TQueueAction action : less) {
            base.erase(action);
        }
        return base;
    };
    const auto running = [&](std::set<TQueueAction> base) {
        return plus(minus(base, {qaUpload, qaLoadBatch, qaSaveBatch, qaEdit}), {qaAbort});
    };

    const std::vector<TCase> cases = {
        {"empty queue", [] {}, with({qaLoadBatch})},
        {"one row, nothing focused", [this] { Fill({Item("a")}); }, rowsIdle},
        {"ready row focused and selected", [this] { FocusAndSelect(Fill({Item("a")})[0]); },
         plus(rowsIdle, {qaEdit, qaRemove})},
        {"focused but not selected", [this] { selection.Focused = Fill({Item("a")})[0]; },
         plus(rowsIdle, {qaEdit})},
        {"middle of three focused",
         [this] {
             FocusAndSelect(Fill({Item("a"), Item("b"), Item("c")})[1]);
         },
         plus(rowsIdle, {qaEdit, qaRemove, qaMoveUp, qaMoveDown})},
        {"first of three focused",
         [this] {
             FocusAndSelect(Fill({Item("a"), Item("b"), Item("c")})[0]);
         },
         plus(rowsIdle, {qaEdit, qaRemove, qaMoveDown})},
        {"last of three focused",
         [this] {
             FocusAndSelect(Fill({Item("a"), Item("b"), Item("c")})[2]);
         },
         plus(rowsIdle, {qaEdit, qaRemove, qaMoveUp})},
        {"uploaded row focused and selected", [this] { FocusAndSelect(Fill({UploadedItem("a")})[0]); },
         plus(rowsIdle, {qaRemove, qaReset, qaShowProperties, qaCopyURL, qaOpenURLInBrowser})},
        {"uploaded row focused, a row not uploaded also selected",
         [this] {
             // Reset follows the selected rows, not the focus: an error row among them turns it
             // off here, while in the next case uploaded selected rows turn it on though the
             // focused row is ready.
             const auto rows = Fill({UploadedItem("a"), Item("b", "Error", "http://127.0.0.1/b")});
             FocusAndSelect(rows[0]);
             Select(rows[1]);
         },
         plus(rowsIdle, {qaRemove, qaMoveDown, qaShowProperties, qaCopyURL, qaOpenURLInBrowser})},
        {"ready row focused, uploaded rows selected",
         [this] {
             const auto rows = Fill({Item("a"), UploadedItem("b"), UploadedItem("c")});
             selection.Focused = rows[0];
             Select(rows[1]);
             Select(rows[2]);
         },
         plus(rowsIdle, {qaEdit, qaRemove, qaReset, qaMoveDown})},
        {"uploaded status without URL", [this] { FocusAndSelect(Fill({Item("a", "Uploaded")})[0]); },
         plus(rowsIdle, {qaRemove, qaShowProperties})},
        {"error row whose URL is only blanks",
         [this] { FocusAndSelect(Fill({Item("a", "Error", "   ")})[0]); },
         plus(rowsIdle, {qaEdit, qaRemove, qaCopyURL, qaOpenURLInBrowser})},
        {"run, uploading an unselected row",
         [this] {
             // The row being uploaded cannot be removed: unselected here, it leaves Remove on for
             // the selected row, and in the next case its selection turns Remove off.
             const auto rows = Fill({Item("a"), Item("b")});
             FocusAndSelect(rows[1]);
             queue.BeginRun([] {});
             queue.SetCurrentRow(rows[0]);
         },
         running(plus(rowsIdle, {qaRemove, qaMoveUp}))},
        {"run, uploading a selected row",
         [this] {
             const auto rows = Fill({Item("a"), Item("b")});
             FocusAndSelect(rows[1]);
             Select(rows[0]);
             queue.BeginRun([] {});
             queue.SetCurrentRow(rows[0]);
         },
         running(plus(rowsIdle, {qaMoveUp}))},
        {"run over an emptied list", [this] { queue.BeginRun([] {}); }, running(with({qaLoadBatch}))},
        {"a queue another program holds",
         [this] {
             // A queue another program holds keeps only actions that neither change rows nor start
             // a run: selecting, saving, the report and the focused row's properties and URL
             // actions; Add goes off too.
             FocusAndSelect(Fill({UploadedItem("a"), Item("b")})[0]);
             queue.SetReadOnly(true);
         },
         {qaShowError, qaGenerateReport, qaSelectAll, qaUnselectAll, qaSaveBatch, qaShowProperties, qaCopyURL,
          qaOpenURLInBrowser}},
    };
    // A fresh queue and an empty selection for each case keep one case's rows or run out of the
    // next.
    for (const TCase& c : cases) {
        queue = TUploadQueue();
        selection = {};
        c.Setup();
        EXPECT_EQ(EnabledActions(queue, selection), c.Enabled) << c.Name;
    }
}

// The focused row moves, not the selection. C climbs to the top and a third MoveUp returns false.
// Three MoveDowns then take it to the bottom, and a fourth returns false. The mirror ends equal
// with no notice out of step.
TEST_F(UploadQueueTest, MovingTheFocusedRowSwapsItWithItsNeighbour) {
    const auto rows = Fill({Item("A"), Item("B"), Item("C"), Item("D")});
    TMirror mirror(queue);
    selection = {rows[2], {rows[1], rows[2], rows[3]}};

    EXPECT_TRUE(queue.MoveUp(selection));
    EXPECT_THAT(Titles(queue.Rows()), ElementsAre("A", "C", "B", "D"));
    EXPECT_TRUE(queue.MoveUp(selection));
    EXPECT_THAT(Titles(queue.Rows()), ElementsAre("C", "A", "B", "D"));
    EXPECT_FALSE(queue.MoveUp(selection));
    EXPECT_TRUE(queue.MoveDown(selection));
    EXPECT_TRUE(queue.MoveDown(selection));
    EXPECT_TRUE(queue.MoveDown(selection));
    EXPECT_THAT(Titles(queue.Rows()), ElementsAre("A", "B", "D", "C"));
    EXPECT_FALSE(queue.MoveDown(selection));

    EXPECT_EQ(mirror.Rows(), queue.Rows());
    EXPECT_EQ(mirror.OutOfStep, 0);
}

// Answering no removes nothing. Answering yes takes all three selected rows, A, C and D, leaving B
// and E. The selection still names the removed rows, so a further Remove returns false and MoveUp
// is off.
TEST_F(UploadQueueTest, RemoveAsksAndTakesTheSelectedRows) {
    const auto rows = Fill({Item("A"), Item("B"), Item("C"), Item("D"), Item("E")});
    TMirror mirror(queue);
    selection = {rows[2], {rows[0], rows[2], rows[3]}};

    TQuestions no(false);
    EXPECT_FALSE(queue.Remove(selection, no));
    EXPECT_EQ(queue.Count(), 5u);
    ASSERT_EQ(no.Asked.size(), 1u);
    EXPECT_EQ(no.Asked[0],
              std::pair(TQuestionKind::Confirmation, std::string("Remove the selected videos?")));

    TQuestions yes(true);
    EXPECT_TRUE(queue.Remove(selection, yes));
    EXPECT_THAT(Titles(queue.Rows()), ElementsAre("B", "E"));
    EXPECT_EQ(mirror.Rows(), queue.Rows());
    EXPECT_EQ(mirror.OutOfStep, 0);
    // The removed rows are no selection any more.
    EXPECT_FALSE(queue.Remove(selection, yes));
    EXPECT_FALSE(queue.IsEnabled(qaMoveUp, selection));
}

// Language texts are held in their file's code page; a question reaches the window as UTF-8.
TEST_F(UploadQueueTest, QuestionsAskInTheLanguageAsUTF8) {
    // The file is UTF-8 while its CodePage attribute says 1252. Remove asks its Confirmation and
    // ClearList its Warning, each must come back in this UTF-8 text, and both are answered no so
    // nothing is removed.
    WriteLanguage("Deutsch",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Language CodePage=\"1252\">"
                  "<string name=\"cSConfirmDelete\">Die ausgew\u00e4hlten Videos entfernen?</string>"
                  "<string name=\"cSWarningClearBatch\">Alle Videos entfernen \u2013 sicher?</string>"
                  "</Language>");
    const auto rows = Fill({Item("A")});
    selection = {rows[0], rows};
    TQuestions no(false);
    queue.Remove(selection, no);
    queue.ClearList(no);
    EXPECT_THAT(no.Asked, ElementsAre(std::pair(TQuestionKind::Confirmation,
                                                std::string("Die ausgew\u00e4hlten Videos entfernen?")),
                                      std::pair(TQuestionKind::Warning,
                                                std::string("Alle Videos entfernen \u2013 sicher?"))));
}

// The run reaches row B while the question is open; B was selected when asked, yet Remove keeps
// it, so the current row is checked after the answer.
TEST_F(UploadQueueTest, RemoveNeverTakesTheRowARunReachedWhileAsking) {
    const auto rows = Fill({Item("A"), Item("B"), Item("C")});
    selection = {rows[0], rows};
    queue.BeginRun([] {});
    queue.SetCurrentRow(nullptr);
    TQuestions yes(true);
    yes.During = [&] { queue.SetCurrentRow(rows[1]); };

    ASSERT_TRUE(queue.Remove(selection, yes));

    EXPECT_THAT(Titles(queue.Rows()), ElementsAre("B"));
}

// Clearing during a run calls the abort callback while all three rows are still there, then
// removes them. Progress positions drop to 0 and their maximums stay.
TEST_F(UploadQueueTest, ClearingDuringARunAbortsItAndTheRunsItemOutlivesItsRow) {
    const auto rows = Fill({Item("A"), Item("B"), Item("C")});
    // What a run holds: its row, and through it the item it uploads.
    TQueueRowPtr runRow = rows[1];
    TUploadItemPtr runItem = runRow->Item();
    int aborts = 0;
    queue.BeginRun([&] {
        ++aborts;
        EXPECT_EQ(queue.Count(), 3u) << "the run is aborted before the rows go";
    });
    queue.SetCurrentRow(runRow);
    queue.SetProgress({0, 100, 40}, {0, 300, 140});
    FocusAndSelect(runRow);
    // Remove is off for the row being uploaded, yet ClearList still goes ahead after its warning.
    EXPECT_FALSE(queue.IsEnabled(qaRemove, selection));
    TMirror mirror(queue);

    TQuestions yes(true);
    ASSERT_TRUE(queue.ClearList(yes));

    EXPECT_EQ(aborts, 1);
    ASSERT_EQ(yes.Asked.size(), 1u);
    EXPECT_EQ(yes.Asked[0], std::pair(TQuestionKind::Warning, std::string("Remove all videos?")));
    EXPECT_EQ(queue.Count(), 0u);
    EXPECT_EQ(mirror.Rows(), queue.Rows());
    EXPECT_EQ(mirror.OutOfStep, 0);
    EXPECT_EQ(queue.CurrentFileProgress(), (TProgressBar{0, 100, 0}));
    EXPECT_EQ(queue.TotalProgress(), (TProgressBar{0, 300, 0}));
    // The run finds its row gone; what it still writes lands in its own item and nowhere else.
    EXPECT_FALSE(queue.IndexOf(runRow.get()));
    EXPECT_EQ(runItem.use_count(), 2); // the run's item pointer and its row's
    // Once its row is gone, ShowItem and SetStatus on it send no notice and leave the item's
    // status empty.
    mirror.Changes.clear();
    runItem->Results.VideoURL = "http://127.0.0.1/watch/B";
    queue.ShowItem(runRow);
    queue.SetStatus(runRow, TRowKind::Stopped, "Stopped");
    EXPECT_THAT(mirror.Changes, IsEmpty());
    EXPECT_EQ(runItem->Results.Status, "");
    // EndRun ends the run and clears the current row.
    queue.EndRun();
    EXPECT_FALSE(queue.IsUploading());
    EXPECT_EQ(queue.CurrentRow(), nullptr);
}

// A refused clear keeps the rows and the progress, unlike a confirmed one.
TEST_F(UploadQueueTest, ClearListAnsweredNoKeepsEverything) {
    Fill({Item("A")});
    queue.SetProgress({0, 100, 40}, {0, 100, 40});
    TQuestions no(false);

    EXPECT_FALSE(queue.ClearList(no));

    EXPECT_EQ(queue.Count(), 1u);
    EXPECT_EQ(queue.TotalProgress().Position, 40);
}

// Abort returns false when no run is going. The callback here ends the run itself, so the second
// Abort finds none and the callback runs once.
TEST_F(UploadQueueTest, AbortCallsTheRunOnlyWhileOneIsInProgress) {
    int aborts = 0;
    EXPECT_FALSE(queue.Abort());
    queue.BeginRun([&] {
        ++aborts;
        queue.EndRun(); // a run that ends itself from inside its abort
    });
    EXPECT_TRUE(queue.Abort());
    EXPECT_FALSE(queue.Abort());
    EXPECT_EQ(aborts, 1);
}

// Reset sets the ready text and clears the URL and embed code, in the item and in the cells, but
// keeps the error text. The row is then ready, so a second Reset returns false.
TEST_F(UploadQueueTest, ResetBringsTheFocusedRowBackToReady) {
    const auto item = UploadedItem("A");
    item->Results.EmbedCode = "<iframe></iframe>";
    item->ErrorText = "an earlier failure";
    const auto row = Fill({item})[0];
    FocusAndSelect(row);

    ASSERT_TRUE(queue.Reset(selection));

    EXPECT_EQ(item->Results.Status, "Ready to upload");
    EXPECT_EQ(item->Results.VideoURL, "");
    EXPECT_EQ(item->Results.EmbedCode, "");
    EXPECT_EQ(item->ErrorText, "an earlier failure");
    EXPECT_EQ(row->Cells().Status, "Ready to upload");
    EXPECT_EQ(row->Cells().VideoURL, "");
    EXPECT_EQ(row->Cells().EmbedCode, "");
    EXPECT_EQ(row->Kind(), TRowKind::Ready);
    EXPECT_FALSE(queue.Reset(selection));
}

// A row whose upload a crash cut off, as its batch file brings it back: passed over by a run until
// the user resets it.
TEST_F(UploadQueueTest, AnInterruptedRowIsPassedOverUntilReset) {
    // The interrupted text has the Stopped kind, but only that text is a skip reason; SkipReasonOf
    // tells it apart from a plain Stopped row, which a run sends again.
    const auto item = Item("A", "Interrupted: may have been uploaded");
    EXPECT_EQ(item->Results.Kind, TRowKind::Stopped);
    EXPECT_EQ(SkipReasonOf(item.get()), TRowSkip::Interrupted);
    EXPECT_EQ(SkipReasonOf(Item("B", "Stopped").get()), TRowSkip::None) << "a run the user stopped";
    const auto row = Fill({item})[0];
    FocusAndSelect(row);

    ASSERT_TRUE(queue.IsEnabled(qaReset, selection));
    ASSERT_TRUE(queue.Reset(selection));
    EXPECT_EQ(row->Cells().Status, "Ready to upload");
    EXPECT_EQ(SkipReasonOf(item.get()), TRowSkip::None);
}

// ReplaceItem puts in the edited item and redraws, so its empty status shows as ready. During a
// run it refuses the current row and keeps that row's item.
TEST_F(UploadQueueTest, EditReplacesTheRowsItemExceptDuringItsUpload) {
    const auto rows = Fill({Item("A", "Error"), Item("B")});
    const auto edited = Item("A edited");

    ASSERT_TRUE(queue.ReplaceItem(rows[0], edited));
    EXPECT_EQ(rows[0]->Item(), edited);
    EXPECT_EQ(rows[0]->Cells().Title, "A edited");
    EXPECT_EQ(rows[0]->Cells().Status, "Ready to upload");

    queue.BeginRun([] {});
    queue.SetCurrentRow(rows[1]);
    EXPECT_FALSE(queue.ReplaceItem(rows[1], Item("B edited")));
    EXPECT_EQ(rows[1]->Item()->Title, "B");
}

// LoadBatch replaces every row with the batch's rows. The rows show Ready, Uploaded and, for the
// missing file, Needs editing. The total progress position goes back to 0 and its maximum stays. A
// malformed batch throws EWrongBatch and a missing file EFileError, and both keep the loaded rows.
TEST_F(UploadQueueTest, LoadBatchReplacesTheQueueAndAWrongBatchLeavesIt) {
    const auto old = Fill({Item("old")});
    queue.SetProgress({0, 100, 50}, {0, 200, 150});
    TUploadQueue source;
    source.AppendItem(Item("ready"));
    source.AppendItem(UploadedItem("uploaded"));
    const auto missing = Item("missing");
    fs::remove(missing->Filename);
    source.AppendItem(missing);
    const fs::path batch = FolderPath("batch.xml");
    source.SaveBatch(batch);

    queue.LoadBatch(batch);

    EXPECT_THAT(Titles(queue.Rows()), ElementsAre("ready", "uploaded", "missing"));
    EXPECT_EQ(queue.Rows()[0]->Cells().Status, "Ready to upload");
    EXPECT_EQ(queue.Rows()[1]->Cells().Status, "Uploaded");
    EXPECT_EQ(queue.Rows()[2]->Cells().Status, "Needs editing");
    EXPECT_EQ(queue.TotalProgress(), (TProgressBar{0, 200, 0}));

    const auto loaded = queue.Rows();
    WriteFileAtomically(FolderPath("wrong.xml"), "<Data><Row></Data>");
    EXPECT_THROW(queue.LoadBatch(FolderPath("wrong.xml")), EWrongBatch);
    EXPECT_THROW(queue.LoadBatch(FolderPath("missing.xml")), EFileError);
    EXPECT_EQ(queue.Rows(), loaded);
}

// Russian texts are held in code page 1251, so Translate gives single-byte text, not the UTF-8
// written in the file. After a save and a reload, the uploaded row is still uploaded, the
// edit-first row still not ready, and the new row shows the ready text.
TEST_F(UploadQueueTest, ABatchWithCodePageStatusesComesBackWithTheSameStates) {
    WriteLanguage("Russian", R"(<Language CodePage="1251">
  <string name="cSReadyToUpload">Готово к загрузке</string>
  <string name="cSEditFirst">Требует правки</string>
  <string name="cSOK">Загружено</string>
</Language>
)");
    const std::string uploadedText = Translate("cSOK");
    ASSERT_EQ(uploadedText, "\xC7\xE0\xE3\xF0\xF3\xE6\xE5\xED\xEE");
    const auto item = Item("Видео", uploadedText, "http://127.0.0.1/watch/1");
    const auto editFirst = Item("Правка", Translate("cSEditFirst"));
    Fill({item, editFirst, Item("Новое")});
    const fs::path batch = FolderPath("Save/Default.xml");
    fs::create_directories(batch.parent_path());

    queue.SaveBatch(batch);
    TUploadQueue reloaded;
    reloaded.LoadBatch(batch);

    ASSERT_EQ(reloaded.Count(), 3u);
    EXPECT_TRUE(IsItemUploaded(reloaded.Rows()[0]->Item().get()));
    EXPECT_EQ(reloaded.Rows()[0]->Item()->Title, "Видео");
    EXPECT_FALSE(IsItemReady(reloaded.Rows()[1]->Item().get()));
    EXPECT_EQ(reloaded.Rows()[2]->Cells().Status, Translate("cSReadyToUpload"));
}

// Both methods read only the focused row. With no focus ShowError gives nothing. Properties come
// only for an uploaded row and carry its item. A row without error text gives an empty string
// rather than nothing.
TEST_F(UploadQueueTest, PropertiesAndErrorOfTheFocusedRow) {
    const auto uploaded = UploadedItem("A");
    uploaded->Results.EmbedCode = "<iframe></iframe>";
    const auto failed = Item("B", "Error");
    failed->ErrorText = "Login failed";
    const auto rows = Fill({uploaded, failed, Item("C")});

    EXPECT_EQ(queue.ShowError(selection), std::nullopt);
    selection.Focused = rows[0];
    const auto properties = queue.ShowProperties(selection);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->VideoURL, "http://127.0.0.1/watch/A");
    EXPECT_EQ(properties->EmbedCode, "<iframe></iframe>");
    EXPECT_EQ(properties->Item, uploaded);

    selection.Focused = rows[1];
    EXPECT_EQ(queue.ShowProperties(selection), std::nullopt);
    EXPECT_EQ(queue.ShowError(selection), "Login failed");
    selection.Focused = rows[2];
    EXPECT_EQ(queue.ShowError(selection), "");
}

// Copy puts the URL cell on the clipboard as it stands unless it is empty or only blanks. Open
// trims the blanks and opens http and https addresses in any letter case. The file path, file: and
// javascript: addresses are copied but not opened.
TEST_F(UploadQueueTest, CopyAndOpenTheFocusedRowsURL) {
    const std::vector<std::tuple<std::string, std::vector<std::string>, std::vector<std::string>>> cases = {
        // URL cell, copied, opened
        {"http://127.0.0.1/watch/1", {"http://127.0.0.1/watch/1"}, {"http://127.0.0.1/watch/1"}},
        {" HTTPS://example.org/v ", {" HTTPS://example.org/v "}, {"HTTPS://example.org/v"}},
        {"   ", {}, {}},
        {"", {}, {}},
        {"file:///etc/passwd", {"file:///etc/passwd"}, {}},
        {"/usr/bin/xterm", {"/usr/bin/xterm"}, {}},
        {"javascript:alert(1)", {"javascript:alert(1)"}, {}},
    };
    for (const auto& [url, copied, opened] : cases) {
        queue = TUploadQueue();
        selection.Focused = Fill({Item("A", "Error", url)})[0];
        TDesktop desktop;
        queue.CopyURL(selection, desktop);
        queue.OpenURLInBrowser(selection, desktop);
        EXPECT_EQ(desktop.Clipboard, copied) << url;
        EXPECT_EQ(desktop.Opened, opened) << url;
    }
}

// The report links uploaded rows that have a URL, in queue order, escaping &, <, > and the double
// quote in both address and title. GenerateReportPage puts the same lines, one per line, into a
// UTF-8 HTML page.
TEST_F(UploadQueueTest, TheLinksReportListsUploadedRowsInOrder) {
    const auto tricky = Item("Tom & Jerry <live>", "Uploaded", "http://127.0.0.1/watch?v=2&t=1\"x");
    Fill({UploadedItem("First"), Item("not uploaded"), Item("no URL", "Uploaded"), tricky});

    EXPECT_THAT(
        queue.GenerateReport(),
        ElementsAre(
            "<a href=\"http://127.0.0.1/watch/First\">First</a><br/>",
            "<a href=\"http://127.0.0.1/watch?v=2&amp;t=1&quot;x\">Tom &amp; Jerry &lt;live&gt;</a><br/>"));
    EXPECT_THAT(
        queue.GenerateReportPage(),
        ::testing::AllOf(
            ::testing::StartsWith("<!DOCTYPE html>\n"), ::testing::HasSubstr("<meta charset=\"utf-8\">"),
            ::testing::HasSubstr("<body>\n<a href=\"http://127.0.0.1/watch/First\">First</a><br/>\n<a "),
            ::testing::EndsWith("</body>\n</html>\n")));
}

// Only web addresses become links: a page that a website's answer filled with javascript:, data: or
// file: addresses would run or open them with one click.
TEST_F(UploadQueueTest, TheLinksReportLinksOnlyWebAddresses) {
    // Rows whose address is not a web one are listed as plain text with the escaped address in
    // brackets. The web address keeps its surrounding blanks in the href, though the check ignores
    // them and letter case.
    Fill({Item("Script", "Uploaded", "javascript:alert(document.cookie)"),
          Item("Blank first", "Uploaded", " JavaScript:alert(1)"),
          Item("Data", "Uploaded", "data:text/html,<script>alert(1)</script>"),
          Item("Local", "Uploaded", "file:///etc/passwd"),
          Item("Web", "Uploaded", " HTTPS://example.org/v ")});

    EXPECT_THAT(queue.GenerateReport(),
                ElementsAre("Script (javascript:alert(document.cookie))<br/>",
                            "Blank first ( JavaScript:alert(1))<br/>",
                            "Data (data:text/html,&lt;script&gt;alert(1)&lt;/script&gt;)<br/>",
                            "Local (file:///etc/passwd)<br/>",
                            "<a href=\" HTTPS://example.org/v \">Web</a><br/>"));
}

} // namespace
} // namespace quillora
