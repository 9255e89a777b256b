// Nothing lost when the program is ended from outside, nothing dropped that is not taken.
#include "MainFormFixture.h"
#include "application/uBatchFile.h"
#include "application/uQueueLock.h"
#include "common/uEndSignals.h"
#include "gui/components/uPercentProgressBar.h"
#include "gui/desktop/uProgramEnd.h"
#include "gui/dialogs/frmSelectWebsites.h"
#include "settings/uPaths.h"
#include "settings/uSiteAccount.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tests that the main window keeps queue rows when the program is ended from outside, and that
// dropped files are neither lost nor added while the queue cannot take them.
class KeepingTest : public MainFormTest {
protected:
    std::vector<std::string> Titles() const {
        std::vector<std::string> titles;
        // The queue's titles in row order, which the tests compare against the order of the drops.
        for (const TQueueRowPtr& row : form->Queue().Rows()) {
            titles.push_back(row->Item()->Title);
        }
        return titles;
    }
    QStringList Videos(const std::vector<std::string>& names) {
        QStringList paths;
        for (const std::string& name : names) {
            // Turns bare names into paths of .mp4 test videos, as a drop would hand them over.
            paths.push_back(QString::fromStdString(Video(name + ".mp4")));
        }
        return paths;
    }
};

TEST_F(KeepingTest, AnEndSignalDuringARunStopsTheRowAndEndsTheProgramWithTheQueueSaved) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "50"});
    SaveSiteAccount("DemoTube", {"bob", "secret"});
    OpenWindow();
    TEndSignals endSignals;
    // The first callback ends the window at once; the second saves the queue, which is what an end
    // signal triggers here.
    const TProgramEnd programEnd(
        endSignals, [this] { form->EndNow(); }, [this] { form->KeepQueue(); });
    form->Queue().AppendItem(Item("DemoTube", "First"));
    form->Queue().AppendItem(Item("DemoTube", "Second"));
    Trigger("actUpload");
    // Waiting for progress above 0 makes sure the signal arrives while the first row is being
    // sent.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CurrentFileProgressBar()->Position() > 0; }));

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->isVisible(); }));
    EXPECT_TRUE(dialogs.Asked().empty()) << "nobody is asked";
    EXPECT_FALSE(form->Queue().IsUploading());
    // Ending the session writes the queue; the running row is saved as Stopped and the row that
    // never started keeps an empty status.
    session.End(form->Queue());
    const auto saved = LoadBatchFile(GetDefaultBatchFileName());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->Results.Status, "Stopped");
    EXPECT_EQ(saved[1]->Results.Status, "");
}

TEST_F(KeepingTest, TheEndOfTheDesktopSessionKeepsRowsAddedSinceTheLastSaveAndTheRowOnItsWay) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "50"});
    SaveSiteAccount("DemoTube", {"bob", "secret"});
    OpenWindow();
    form->Queue().AppendItem(Item("DemoTube", "First"));
    Trigger("actUpload");
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->CurrentFileProgressBar()->Position() > 0; }));
    form->Queue().AppendItem(Item("DemoTube Open", "Added meanwhile"));

    // Called directly, as at the end of a desktop session: the queue is saved, but the program
    // keeps running.
    form->KeepQueue();
    const auto saved = LoadBatchFile(GetDefaultBatchFileName());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->Results.Status, "Interrupted: may have been uploaded")
        << "should the session end the program now, the row is not sent again unasked";
    EXPECT_EQ(saved[1]->Title, "Added meanwhile");
    EXPECT_TRUE(form->isVisible()) << "the session may still go on";
    // The upload is aborted, and the test waits for it to stop before it ends.
    Trigger("actAbort");
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Queue().IsUploading(); }));
}

TEST_F(KeepingTest, FilesDroppedWhileADropIsAddedWaitForTheirTurn) {
    // A preset website choice means a drop is added without asking which websites to use.
    WriteRegString(kSettingsKey, "SelWebsites", "DemoTube Open\r\n");
    OpenWindow();
    form->AddDroppedFiles(Videos({"sea", "city"}));
    ASSERT_TRUE(form->AddingDroppedFiles());
    // The second drop comes while the first is still being added; it waits and is added after it,
    // keeping drop order.
    form->AddDroppedFiles(Videos({"forest"}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->AddingDroppedFiles(); }));
    EXPECT_THAT(Titles(), ElementsAre("sea", "city", "forest"));
}

TEST_F(KeepingTest, FilesDroppedWhileTheWebsiteQuestionIsOpenAreAskedForNext) {
    // With the website question on, each drop opens its own question.
    WriteRegBool(kSettingsKey, "SelWebsitesDialog", true);
    OpenWindow();
    form->AddDroppedFiles(Videos({"sea"}));
    TSelectWebsitesForm* first = form->SelectWebsitesForm();
    ASSERT_NE(first, nullptr);
    form->AddDroppedFiles(Videos({"city"}));
    first->btnOK()->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->SelectWebsitesForm() != nullptr; }))
        << "the second drop asks in its turn";
    // Answering the first question adds only the first drop; the second drop's question opens
    // next.
    EXPECT_THAT(Titles(), ElementsAre("sea"));
    form->SelectWebsitesForm()->btnOK()->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->AddingDroppedFiles(); }));
    EXPECT_THAT(Titles(), ElementsAre("sea", "city"));
}

TEST_F(KeepingTest, AQueueAnotherProgramHoldsSaysSoAndBecomesEditableWhenThatProgramEnds) {
    WriteRegString(kSettingsKey, "SelWebsites", "DemoTube Open\r\n");
    TUploadQueue held;
    held.AppendItem(Item("DemoTube Open", "queued by the command line"));
    held.SaveBatch(GetDefaultBatchFileName());
    auto commandLine = std::make_unique<TQueueLock>();
    std::string heldBy;
    // Holding the queue lock under another program's name makes the window open the saved queue
    // read-only.
    ASSERT_TRUE(commandLine->Acquire(GetDefaultBatchFileName(), "quillora-cli", heldBy));

    OpenWindow();
    ASSERT_TRUE(form->Queue().ReadOnly());
    EXPECT_TRUE(form->ReadOnlyLine()->isVisible());
    EXPECT_THAT(form->ReadOnlyLine()->text().toStdString(),
                HasSubstr("Read-only: the queue is in use by quillora-cli (process "));

    // A file dragged over the list is refused before it is dropped; one handed over waits.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(Video("refused.mp4")))});
    QDragEnterEvent drag({10, 10}, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->TreeList()->viewport(), &drag);
    // A read-only queue refuses a drag before the drop happens.
    EXPECT_FALSE(drag.isAccepted());
    form->AddDroppedFiles(Videos({"waiting"}));
    QApplication::processEvents();
    // A file handed over while read-only is not added yet; only the held row is in the queue.
    EXPECT_EQ(form->Queue().Count(), 1u);

    // The command line adds a row and ends.
    held.AppendItem(Item("DemoTube Open", "added by the command line"));
    held.SaveBatch(GetDefaultBatchFileName());
    // Saving the held queue and then releasing the lock lets the window reload the file and take
    // over.
    commandLine.reset();

    ASSERT_TRUE(ProcessEventsUntil([&] { return !form->Queue().ReadOnly() && !form->AddingDroppedFiles(); }));
    EXPECT_FALSE(form->ReadOnlyLine()->isVisible());
    EXPECT_TRUE(form->TreeList()->TakesFiles());
    // The window reloads both rows saved by the other program, then adds the waiting drop after
    // them.
    EXPECT_THAT(Titles(), ElementsAre("queued by the command line", "added by the command line", "waiting"));
    EXPECT_TRUE(Enabled("actClearList"));
    EXPECT_TRUE(session.HoldsAutosave());
    CloseWindow();
    // Closing the window saves all three rows.
    EXPECT_EQ(LoadBatchFile(GetDefaultBatchFileName()).size(), 3u);
}

} // namespace
} // namespace quillora
