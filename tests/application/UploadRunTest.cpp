/*
 * Runs TUploadRun end to end against a demo website process that each test starts, with a
 * catalogue written from that website's demo text and the English texts loaded. Each test fills
 * the queue, then RunAll builds a run, routes its callbacks into the fixture's vectors and pumps
 * the main-thread queue until OnFinished fires or 60 seconds pass. SetUp's listener records the
 * total bar at every progress change. TAnsweringPrompt stands in for the login dialog. It records
 * each question and posts its answer through the main-thread queue rather than answering from
 * inside the callback.
 */
#include "DemoWebsiteProcess.h"
#include "QueueFixture.h"
#include "application/uBatchFile.h"
#include "application/uUploadRun.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "settings/uSecretStore.h"
#include "settings/uSettings.h"
#include "settings/uSiteAccount.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The login dialog as the user answers it, a while after it was shown: the given accounts in turn,
// then Cancel. With `answers` none, the dialog stays open.
class TAnsweringPrompt {
public:
    // Outer nullopt: no question is ever answered. Each inner nullopt in the list answers Cancel.
    explicit TAnsweringPrompt(std::optional<std::vector<std::optional<TLoginAnswer>>> answers)
        : FAnswers(std::move(answers)) {}

    void Attach(TUploadRun& run, TMainThread& mainThread) {
        run.OnLoginNeeded = [this, &run, &mainThread](const std::string& website,
                                                      const TSiteAccount& stored) {
            asked.push_back(website);
            shown.push_back(stored);
            // onAsked runs before any answer is posted, so it sees the state at the moment the
            // question appears.
            if (onAsked) {
                onAsked();
            }
            // Without an answer list the run is left waiting until something else ends it, as the
            // abort test does with queue.Abort.
            if (!FAnswers) {
                return;
            }
            // Question n takes entry n-1. Once the list is used up, every further question gets
            // nullopt, that is Cancel. With one answer given, a second question is cancelled.
            const std::optional<TLoginAnswer> answer =
                asked.size() > FAnswers->size() ? std::nullopt : (*FAnswers)[asked.size() - 1];
            // Posting makes AnswerLogin run in a later main-thread task, after OnLoginNeeded has
            // returned. The task holds run by reference.
            mainThread.Post([&run, answer] { run.AnswerLogin(answer); });
        };
        // Counts how often the run took back a question it had shown.
        run.OnLoginWithdrawn = [this] { ++withdrawn; };
    }
    std::vector<std::string> asked;
    std::vector<TSiteAccount> shown;
    int withdrawn = 0;
    std::function<void()> onAsked; // as the question is shown

private:
    std::optional<std::vector<std::optional<TLoginAnswer>>> FAnswers;
};

// Runs queues over the demo website with the shipped demo catalogue and English texts.
class UploadRunTest : public test::QueueTest {
protected:
    // The catalogue object is shared so a test can reload the same object while a run holds it,
    // and CatalogueSource hands out this pointer.
    void StartWebsite(const std::vector<std::string>& options) {
        website = std::make_unique<test::TDemoWebsiteProcess>(options);
        const fs::path catalogueFile = FolderPath("catalogue.xml");
        WriteFileAtomically(catalogueFile, website->DemoCatalogueText());
        catalogue = std::make_shared<TUploadXMLInterface>(catalogueFile, TCatalogueTrust::UnsignedDraft);
    }

    void SetUp() override {
        test::QueueTest::SetUp();
        // The English texts give the status strings the tests compare with, such as "Uploaded" and
        // "Stopped".
        WriteLanguage("English", test::SourceFile("data/Lang/English.xml"));
        InstallSecretStore(std::make_unique<TMemorySecretStore>());
        // Every ProgressChanged change appends a snapshot of the total bar. Tests then check its
        // maximum over the whole run and its final position.
        progressListener = queue.Changed.Connect([this](const TQueueChange& change) {
            if (change.Kind == TQueueChangeKind::ProgressChanged) {
                totalPositions.push_back(queue.TotalProgress());
            }
        });
    }

    // The website is started with account bob:secret, so storing "stale" gives a password it
    // rejects.
    void StoreAccount(const std::string& password) { SaveSiteAccount("DemoTube", {"bob", password}); }

    // Each ready row's file is 200 KiB (204800 bytes). The tests use "DemoTube Open" for rows that
    // go up with no stored account and no prompt.
    TUploadItemPtr ReadyItem(const std::string& title, const std::string& websiteName = "DemoTube") {
        auto item = Item(title);
        item->Website = websiteName;
        WriteFileAtomically(item->Filename, std::string(200 * 1024, 'v'));
        return item;
    }

    // Starts the run and keeps the main thread's queue going until it has ended.
    std::string RunAll(TAnsweringPrompt* prompt, const std::function<void(TUploadRun&)>& whileRunning = {}) {
        // A fresh run per call. Callbacks capture it by reference, so everything they read from it
        // is read before RunAll returns.
        TUploadRun run(queue, mainThread, autosave, CatalogueSource());
        if (prompt) {
            prompt->Attach(run, mainThread);
        }
        run.OnRowStarted = onRowStarted;
        run.OnRowSkipped = [this](const TQueueRowPtr& row, TRowSkip why) {
            // The row's index is looked up when it is skipped, giving entries like "Vanished
            // missing-file".
            skipped.push_back(ItemOf(*queue.IndexOf(row.get())).Title + " " + RowSkipName(why));
        };
        run.OnBytesSent = [this, &run](std::int64_t done, std::int64_t total) {
            bytesSent.emplace_back(done, total);
            // Read at the same moment as each bytesSent figure, so the two vectors stay
            // index-aligned.
            runBytesLeft.push_back(run.Estimate().RunBytesLeft());
        };
        // Without chosenRows, SetRows is not called.
        if (chosenRows) {
            run.SetRows(*chosenRows);
        }
        std::optional<std::string> finished;
        run.OnFinished = [&](const std::string& error) {
            finished = error;
            // Copied here because the run is destroyed when RunAll returns.
            tally = run.Tally();
        };
        EXPECT_TRUE(run.Start());
        // whileRunning is called from the predicate only until the run finishes. Aborts therefore
        // land between main-thread tasks, and never after the end.
        EXPECT_TRUE(mainThread.ProcessUntil(
            [&] {
                if (whileRunning && !finished) {
                    whileRunning(run);
                }
                return finished.has_value();
            },
            60s));
        // Once finished, the queue must no longer report an upload in progress.
        EXPECT_FALSE(queue.IsUploading());
        // An empty string means the run ended without error. "run did not end" marks the timeout.
        return finished.value_or("run did not end");
    }

    std::string StatusOf(std::size_t row) const { return queue.Rows()[row]->Cells().Status; }
    const TUploadItem& ItemOf(std::size_t row) const { return *queue.Rows()[row]->Item(); }

    TCatalogueSource CatalogueSource() const {
        // Returns the pointer held at call time, so a catalogue set by StartWebsite after
        // construction is still seen.
        return [this] { return catalogue; };
    }

    std::unique_ptr<test::TDemoWebsiteProcess> website;
    std::shared_ptr<TUploadXMLInterface> catalogue; // the program's, pointed at the demo website
    TUploadQueue queue;
    TMainThreadQueue mainThread;
    // Tests may reassign this before RunAll, as the missing-folder test does.
    fs::path autosave = FolderPath("autosave.xml");
    std::vector<TProgressBar> totalPositions;
    TConnection progressListener;
    std::optional<std::vector<TQueueRowPtr>> chosenRows;
    std::function<void(const TQueueRowPtr&)> onRowStarted;
    std::vector<std::string> skipped; // "title reason" of every row passed over
    std::vector<std::pair<std::int64_t, std::int64_t>> bytesSent;
    std::vector<std::int64_t> runBytesLeft; // as each figure of bytesSent came
    TRunTally tally;                        // of the last run, as it ended
};

// Five rows: ready First, unfinished, already uploaded, ready with a deleted file, and ready Open.
TEST_F(UploadRunTest, UploadsReadyRowsAndSkipsTheRest) {
    StartWebsite({"--account", "bob:secret"});
    StoreAccount("secret");
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(Item("Unfinished", "Needs editing"));
    queue.AppendItem(UploadedItem("Earlier"));
    auto vanished = ReadyItem("Vanished");
    queue.AppendItem(vanished);
    fs::remove(vanished->Filename);
    queue.AppendItem(ReadyItem("Open", "DemoTube Open"));

    TUploadRun counter(queue, mainThread, autosave, CatalogueSource());
    // Only First and Open count.
    EXPECT_EQ(counter.CountItemsToUpload(), 2)
        << "edit-first and uploaded rows and a vanished file do not count";
    // First, Vanished and Open make 3.
    EXPECT_EQ(counter.CountRowsOfTotalBar(), 3) << "the total bar counts the vanished file's row too";

    EXPECT_EQ(RunAll(nullptr), "");
    EXPECT_EQ(StatusOf(0), "Uploaded");
    EXPECT_EQ(ItemOf(0).Results.VideoURL, website->URL("/watch/1"));
    EXPECT_THAT(ItemOf(0).Results.EmbedCode, HasSubstr("<iframe"));
    EXPECT_EQ(StatusOf(1), "Needs editing");
    // The row uploaded earlier keeps its old address, so the run did not send it again.
    EXPECT_EQ(ItemOf(2).Results.VideoURL, "http://127.0.0.1/watch/Earlier");
    // The vanished row's result stays untouched.
    EXPECT_EQ(ItemOf(3).Results.Status, "");
    EXPECT_EQ(StatusOf(4), "Uploaded");
    EXPECT_EQ(ItemOf(4).Results.VideoURL, website->URL("/watch/2"));

    EXPECT_THAT(skipped,
                ElementsAre("Unfinished needs-editing", "Earlier uploaded", "Vanished missing-file"));
    // Two rows up, none failed, not aborted.
    EXPECT_EQ(tally, (TRunTally{2, 0, false})) << "rows passed over count as neither";

    // The total bar counts the two rows that go up and the row whose file vanished, so it stops short
    // of its end.
    ASSERT_FALSE(totalPositions.empty());
    // Three counted rows at 100 each give 300. Only two finish, so the bar ends at 200.
    EXPECT_THAT(totalPositions, Each(::testing::Field(&TProgressBar::Maximum, 300)));
    EXPECT_EQ(totalPositions.back().Position, 200);
    ASSERT_FALSE(bytesSent.empty());
    EXPECT_EQ(bytesSent.back().first, bytesSent.back().second)
        << "the last figure of a row is its whole size";
    // More than 204800 bytes, since the request carries the form's texts besides the file.
    EXPECT_GT(bytesSent.back().second, 200 * 1024);

    // The autosave holds all five rows, including those passed over.
    const auto saved = LoadBatchFile(autosave);
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[0]->Results.Status, "Uploaded");
    EXPECT_EQ(saved[4]->Results.VideoURL, website->URL("/watch/2"));
}

// What the autosave file says of every row: its status, or "interrupted".
std::vector<std::string> SavedStates(const fs::path& autosave) {
    std::vector<std::string> states;
    for (const auto& item : LoadBatchFile(autosave)) {
        // A row saved mid-upload reads as "interrupted" in place of its status.
        states.push_back(IsUploadInterrupted(item.get()) ? "interrupted" : item->Results.Status);
    }
    return states;
}

// 2000 rows that are all already uploaded, so every one is passed over.
TEST_F(UploadRunTest, RowsPassedOverWriteNothingAndLeaveTheMainThreadFree) {
    constexpr std::size_t kRows = 2000;
    for (std::size_t i = 0; i < kRows; ++i) {
        queue.AppendItem(UploadedItem("Earlier" + std::to_string(i)));
    }
    // Any save would fail: the autosave's folder does not exist.
    autosave = FolderPath("missing") / "autosave.xml";
    std::optional<std::size_t> skippedWhenOtherTaskRan;
    // Posted before the run starts. The count it records shows how far the walk had got when it
    // ran.
    mainThread.Post([&] { skippedWhenOtherTaskRan = skipped.size(); });

    EXPECT_EQ(RunAll(nullptr), "") << "nothing changed, so nothing was saved";
    EXPECT_EQ(skipped.size(), kRows);
    EXPECT_FALSE(fs::exists(autosave));
    ASSERT_TRUE(skippedWhenOtherTaskRan.has_value());
    // A count below 2000 shows the task ran before the walk over the rows ended.
    EXPECT_LT(*skippedWhenOtherTaskRan, kRows) << "the walk over finished rows let other work in";
}

TEST_F(UploadRunTest, AbortWhileWalkingFinishedRowsStartsNoFurtherRow) {
    StartWebsite({});
    for (int i = 0; i < 2000; ++i) {
        queue.AppendItem(UploadedItem("Earlier" + std::to_string(i)));
    }
    queue.AppendItem(ReadyItem("Open", "DemoTube Open"));

    // Abort is called on the first pump, while the 2000 uploaded rows are still being walked.
    EXPECT_EQ(RunAll(nullptr, [&](TUploadRun& run) { run.Abort(); }), "");
    EXPECT_EQ(StatusOf(2000), "Ready to upload") << "not started";
    EXPECT_LT(skipped.size(), 2000u);
    EXPECT_EQ(tally, (TRunTally{0, 0, true}));
    // Nothing reached the website's storage.
    EXPECT_FALSE(fs::exists(website->Storage() / "1"));
}

// Rows: 0 First (Open), 1 to 300 uploaded earlier, 301 Second (needs a login, none stored) and 302
// Third (Open), 303 in all.
TEST_F(UploadRunTest, AFinishedRowIsOnDiskBeforeTheNextUploadAndBeforeALoginQuestion) {
    StartWebsite({"--account", "bob:secret"});
    queue.AppendItem(ReadyItem("First", "DemoTube Open"));
    for (int i = 0; i < 300; ++i) {
        queue.AppendItem(UploadedItem("Earlier" + std::to_string(i)));
    }
    queue.AppendItem(ReadyItem("Second"));
    queue.AppendItem(ReadyItem("Third", "DemoTube Open"));
    TAnsweringPrompt prompt({{TLoginAnswer{{"bob", "secret"}}}});
    std::vector<std::string> whenAsked;
    prompt.onAsked = [&] { whenAsked = SavedStates(autosave); };
    std::vector<std::vector<std::string>> whenStarted;
    // Reads the autosave as each upload begins.
    onRowStarted = [&](const TQueueRowPtr&) { whenStarted.push_back(SavedStates(autosave)); };

    EXPECT_EQ(RunAll(&prompt), "");
    // The file read at the login question holds all 303 rows, with First already saved as
    // "Uploaded".
    ASSERT_EQ(whenAsked.size(), 303u);
    EXPECT_EQ(whenAsked[0], "Uploaded");
    ASSERT_EQ(whenStarted.size(), 3u);
    // A row is saved as interrupted before its upload begins.
    EXPECT_EQ(whenStarted[0][0], "interrupted");
    ASSERT_EQ(whenStarted[1].size(), 303u);
    EXPECT_EQ(whenStarted[1][0], "Uploaded");
    // When Second starts, First's result is on disk and Second is marked interrupted.
    EXPECT_EQ(whenStarted[1][301], "interrupted");
    // By Third's start, Second's result is saved.
    EXPECT_EQ(whenStarted[2][301], "Uploaded");
    EXPECT_EQ(whenStarted[2][302], "interrupted");
    EXPECT_EQ(SavedStates(autosave)[302], "Uploaded") << "the last row's result is saved at the end";
}

TEST_F(UploadRunTest, ACatalogueReloadDuringTheRunLeavesItsScriptsAsTheyWere) {
    StartWebsite({"--account", "bob:secret"});
    StoreAccount("secret");
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(ReadyItem("Second"));

    // An update brings a catalogue without the website while the first row is on its way: at the
    // first change of that row, before the second row is begun.
    bool reloaded = false;
    // Reloads at the first change of row 0, so the swap happens while row 0 is under way and
    // before row 1 begins.
    const TConnection update = queue.Changed.Connect([&](const TQueueChange& change) {
        if (change.Kind == TQueueChangeKind::RowChanged && change.First == 0 && !reloaded) {
            reloaded = true;
            WriteFileAtomically(FolderPath("catalogue.xml"),
                                "<Services><Service name=\"Other\"/></Services>");
            catalogue->LoadServices();
        }
    });
    EXPECT_EQ(RunAll(nullptr), "");
    // The reload did take effect: the catalogue now names only "Other".
    ASSERT_THAT(catalogue->GetServiceNames(), ElementsAre("Other"));

    EXPECT_EQ(StatusOf(0), "Uploaded");
    EXPECT_EQ(StatusOf(1), "Uploaded") << "the second row still has the script of the run's start";
    // Row 1 took the second video address, so its upload ran to the end with the old script.
    EXPECT_EQ(ItemOf(1).Results.VideoURL, website->URL("/watch/2"));
}

TEST_F(UploadRunTest, TheRunsTimeLeftCountsTheFilesOfTheRowsStillToGo) {
    StartWebsite({"--account", "bob:secret"});
    StoreAccount("secret");
    auto first = ReadyItem("First");
    // First is 640 KiB (655360 bytes) and Last 300 KiB (307200 bytes).
    WriteFileAtomically(first->Filename, std::string(640 * 1024, 'v'));
    queue.AppendItem(first);
    queue.AppendItem(Item("Unfinished", "Needs editing"));
    auto last = ReadyItem("Last");
    WriteFileAtomically(last->Filename, std::string(300 * 1024, 'v'));
    queue.AppendItem(last);

    EXPECT_EQ(RunAll(nullptr), "");
    ASSERT_FALSE(bytesSent.empty());
    // The first figure: the first file's upload (the file and the form's texts) and the last file still
    // to go; the unfinished row is passed over.
    EXPECT_EQ(runBytesLeft.front(), bytesSent.front().second - bytesSent.front().first + 300 * 1024);
    // The first figure with done equal to total marks the end of First's upload.
    const auto firstFilesEnd = std::find_if(bytesSent.begin(), bytesSent.end(),
                                            [](const auto& figure) { return figure.first == figure.second; });
    ASSERT_NE(firstFilesEnd, bytesSent.end());
    // At that moment only Last's 307200 bytes remain.
    EXPECT_EQ(runBytesLeft[static_cast<std::size_t>(firstFilesEnd - bytesSent.begin())], 300 * 1024);
    // Nothing is left when the last figure arrives.
    EXPECT_EQ(runBytesLeft.back(), 0);
}

TEST_F(UploadRunTest, OnlyTheChosenRowsGoUp) {
    StartWebsite({});
    queue.AppendItem(ReadyItem("First", "DemoTube Open"));
    queue.AppendItem(ReadyItem("Second", "DemoTube Open"));
    auto vanished = ReadyItem("Vanished", "DemoTube Open");
    queue.AppendItem(vanished);
    fs::remove(vanished->Filename);
    // Row 0 is left out. Of the chosen rows, only Second can go up.
    chosenRows = std::vector<TQueueRowPtr>{queue.Rows()[1], queue.Rows()[2]};

    EXPECT_EQ(RunAll(nullptr), "");
    EXPECT_EQ(StatusOf(0), "Ready to upload") << "not chosen";
    EXPECT_EQ(StatusOf(1), "Uploaded");
    // Row 0 is not chosen, so it is not reported as skipped either.
    EXPECT_THAT(skipped, ElementsAre("Vanished missing-file")) << "rows not chosen are not reported";
    // Two chosen rows make a maximum of 200. Only Second finished, so the bar stops at 100.
    EXPECT_EQ(totalPositions.back(), (TProgressBar{0, 200, 100}))
        << "the bar counts the chosen rows, the vanished file's row too";
}

TEST_F(UploadRunTest, RejectedLoginWithNobodyToAskEndsTheRowAndGoesOn) {
    StartWebsite({"--account", "bob:secret"});
    // The stale password is rejected, and no prompt is attached to ask for another.
    StoreAccount("stale");
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(ReadyItem("Open", "DemoTube Open"));

    EXPECT_EQ(RunAll(nullptr), "");
    EXPECT_EQ(StatusOf(0), "Error");
    EXPECT_EQ(ItemOf(0).ErrorText, "The website did not accept the user name or password.");
    // The rejected password is cleared from the store; the user name stays.
    EXPECT_EQ(ReadSiteAccount("DemoTube"), (TSiteAccount{"bob", ""}));
    EXPECT_EQ(StatusOf(1), "Uploaded");
    // One up, one failed.
    EXPECT_EQ(tally, (TRunTally{1, 1, false}));
}

TEST_F(UploadRunTest, RejectedLoginAsksForTheAccountAndRunsTheRowAgain) {
    StartWebsite({"--account", "bob:secret"});
    StoreAccount("stale");
    queue.AppendItem(ReadyItem("First"));
    // One answer without the save flag, so the account is used but not stored.
    TAnsweringPrompt prompt({{TLoginAnswer{{"bob", "secret"}}}});

    EXPECT_EQ(RunAll(&prompt), "");
    EXPECT_THAT(prompt.asked, ElementsAre("DemoTube"));
    EXPECT_THAT(prompt.shown, ElementsAre(TSiteAccount{"bob", ""})) << "the rejected password is not shown";
    EXPECT_EQ(StatusOf(0), "Uploaded");
    EXPECT_EQ(ItemOf(0).Results.VideoURL, website->URL("/watch/1"));
    EXPECT_EQ(ReadSiteAccount("DemoTube").Password, "") << "the account was not to be saved";
    EXPECT_EQ(tally, (TRunTally{1, 0, false})) << "the rejected attempt is not counted as a failure";
}

TEST_F(UploadRunTest, AnAccountAnsweredWithSaveIsStored) {
    StartWebsite({"--account", "bob:secret"});
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(ReadyItem("Second"));
    // The second field of the answer asks for the account to be stored.
    TAnsweringPrompt prompt({{TLoginAnswer{{"bob", "secret"}, true}}});

    EXPECT_EQ(RunAll(&prompt), "");
    // Only the first row asked, because the answer was stored before the second row started.
    EXPECT_THAT(prompt.asked, ElementsAre("DemoTube")) << "the second row uses the stored account";
    EXPECT_EQ(StatusOf(0), "Uploaded");
    EXPECT_EQ(StatusOf(1), "Uploaded");
    EXPECT_EQ(ReadSiteAccount("DemoTube"), (TSiteAccount{"bob", "secret"}));
}

TEST_F(UploadRunTest, AbortWhileTheLoginQuestionIsOpenWithdrawsItAndSendsNothing) {
    StartWebsite({"--account", "bob:secret"});
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(ReadyItem("Open", "DemoTube Open"));
    // The question is never answered.
    TAnsweringPrompt prompt(std::nullopt);
    bool sawWaiting = false;

    EXPECT_EQ(RunAll(&prompt,
                     [&](TUploadRun& run) {
                         // Aborts through the queue, as the window would, only once the run
                         // reports it is waiting.
                         if (run.WaitingForLogin()) {
                             sawWaiting = true;
                             EXPECT_TRUE(queue.IsEnabled(qaAbort)) << "the window stays usable";
                             queue.Abort();
                         }
                     }),
              "");
    EXPECT_TRUE(sawWaiting);
    EXPECT_EQ(prompt.withdrawn, 1);
    EXPECT_EQ(StatusOf(0), "Stopped");
    EXPECT_EQ(ItemOf(1).Results.Status, "") << "no further row is started";
    EXPECT_FALSE(fs::exists(website->Storage() / "1"));
}

// The "--slow-ms" "50" option keeps the upload under way long enough to abort it part way.
TEST_F(UploadRunTest, ClosingDuringARunHearsOfTheEndOnlyAfterTheWorkerStopped) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "50"});
    StoreAccount("secret");
    queue.AppendItem(ReadyItem("First"));
    TUploadRun run(queue, mainThread, autosave, CatalogueSource());
    int stopped = 0;
    // With no run started, the callback runs at once.
    run.AbortThen([&] { ++stopped; });
    EXPECT_EQ(stopped, 1) << "without a run, at once";

    ASSERT_TRUE(run.Start());
    // Waits until bytes of the file are moving before aborting.
    ASSERT_TRUE(mainThread.ProcessUntil([&] { return queue.CurrentFileProgress().Position > 0; }, 60s));
    run.AbortThen([&] {
        ++stopped;
        EXPECT_FALSE(run.Running());
    });
    // The callback is not run from inside AbortThen while the worker is still busy.
    EXPECT_EQ(stopped, 1);
    ASSERT_TRUE(mainThread.ProcessUntil([&] { return stopped == 2; }, 60s));
    EXPECT_EQ(StatusOf(0), "Stopped");
    // The autosave is written with "Stopped" before the callback fires.
    EXPECT_EQ(LoadBatchFile(autosave)[0]->Results.Status, "Stopped") << "the autosave holds the final status";
}

TEST_F(UploadRunTest, CancelInTheLoginDialogStopsTheRunWithoutSending) {
    StartWebsite({"--account", "bob:secret"});
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(ReadyItem("Open", "DemoTube Open"));
    // One entry, nullopt: the first question is answered with Cancel.
    TAnsweringPrompt prompt(std::vector<std::optional<TLoginAnswer>>{std::nullopt});

    EXPECT_EQ(RunAll(&prompt), "");
    EXPECT_EQ(StatusOf(0), "Stopped");
    EXPECT_EQ(ItemOf(1).Results.Status, "") << "no further row is started";
    EXPECT_FALSE(fs::exists(website->Storage() / "1"));
}

TEST_F(UploadRunTest, AbortStopsTheRowAndTheRun) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "50"});
    StoreAccount("secret");
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(ReadyItem("Second"));

    EXPECT_EQ(RunAll(nullptr,
                     [&](TUploadRun& run) {
                         if (queue.CurrentFileProgress().Position > 0) {
                             run.Abort();
                         }
                     }),
              "");
    EXPECT_EQ(StatusOf(0), "Stopped");
    EXPECT_EQ(ItemOf(1).Results.Status, "");
    // Abort also resets both bars to 0.
    EXPECT_EQ(queue.CurrentFileProgress().Position, 0);
    EXPECT_EQ(queue.TotalProgress().Position, 0);
    EXPECT_EQ(tally, (TRunTally{0, 0, true}));
}

TEST_F(UploadRunTest, ClearingTheListDuringTheRunKeepsTheItemAndEndsTheRun) {
    StartWebsite({"--account", "bob:secret", "--slow-ms", "50"});
    StoreAccount("secret");
    queue.AppendItem(ReadyItem("First"));
    queue.AppendItem(ReadyItem("Second"));
    const TUploadItemPtr uploading = queue.Rows()[0]->Item();
    // Answers yes to every question, so ClearList goes ahead without a dialog.
    struct TYes : IQueueQuestions {
        bool AskYesNo(TQuestionKind, const std::string&) override { return true; }
    } yes;

    EXPECT_EQ(RunAll(nullptr,
                     [&](TUploadRun&) {
                         // Clears once the upload is moving. After that Count() is 0, so it is not
                         // called again.
                         if (queue.Count() > 0 && queue.CurrentFileProgress().Position > 0) {
                             queue.ClearList(yes);
                         }
                     }),
              "");
    EXPECT_EQ(queue.Count(), 0u);
    // The item pointer taken before the run still holds the item after the list is empty.
    EXPECT_EQ(uploading->Title, "First") << "the run's item outlives its row";
    EXPECT_FALSE(fs::exists(website->Storage() / "1"));
}

} // namespace
} // namespace quillora
