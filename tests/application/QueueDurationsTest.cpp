#include "QueueFixture.h"
#include "VideoClips.h"
#include "application/uBatchFile.h"
#include "application/uQueueDurations.h"
#include "common/uMainThread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

namespace quillora {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

class QueueDurationsTest : public test::QueueTest {
protected:
    // An item for a real video of `seconds` seconds (written once per name).
    TUploadItemPtr ClipItem(const std::string& title, int seconds, const std::string& website = "DemoTube") {
        auto item = Item(title);
        item->Website = website;
        item->Filename = FolderPath(title + ".mkv").string();
        if (!std::filesystem::exists(item->Filename)) {
            test::WriteVideoClip(item->Filename, seconds);
        }
        return item;
    }

    std::vector<std::string> Durations() const {
        std::vector<std::string> texts;
        for (const auto& row : queue.Rows()) {
            texts.push_back(row->Cells().Duration);
        }
        return texts;
    }

    // Runs the main thread's tasks until no row waits for its duration.
    void WaitForDurations() {
        EXPECT_TRUE(mainThread.ProcessUntil(
            [this] {
                const auto texts = Durations();
                return std::none_of(texts.begin(), texts.end(),
                                    [](const auto& text) { return text.empty(); });
            },
            30s));
    }

    TUploadQueue queue;
    TMainThreadQueue mainThread;
};

TEST_F(QueueDurationsTest, RowsAddedLoadedAndEditedShowTheirVideosLength) {
    queue.AppendItem(ClipItem("Before", 2)); // in the queue before durations were looked after
    TQueueDurations durations(queue, mainThread);
    queue.AppendItem(ClipItem("Short", 1));
    queue.AppendItem(ClipItem("Short", 1, "DemoTube Open")); // the same file for another website
    queue.AppendItem(Item("Notes"));                         // ten bytes, no video
    EXPECT_THAT(Durations(), ElementsAre("", "", "", "")) << "probed in the background";
    WaitForDurations();
    EXPECT_THAT(Durations(), ElementsAre("0:02", "0:01", "0:01", "\u2014"));

    // A status change keeps the duration; an edit that picks another file shows that file's.
    queue.SetStatus(queue.Rows()[1], TRowKind::Uploaded, "Uploaded");
    EXPECT_EQ(queue.Rows()[1]->Cells().Duration, "0:01");
    auto edited = std::make_shared<TUploadItem>(*queue.Rows()[3]->Item());
    edited->Filename = ClipItem("Before", 2)->Filename;
    ASSERT_TRUE(queue.ReplaceItem(queue.Rows()[3], edited));
    WaitForDurations();
    EXPECT_THAT(Durations(), ElementsAre("0:02", "0:01", "0:01", "0:02"));

    // A loaded batch (the file stores no durations) is probed again.
    const auto batch = FolderPath("batch.xml");
    queue.SaveBatch(batch);
    EXPECT_EQ(LoadBatchFile(batch).size(), 4u);
    queue.LoadBatch(batch);
    WaitForDurations();
    EXPECT_THAT(Durations(), ElementsAre("0:02", "0:01", "0:01", "0:02"));
}

// A hidden Duration column costs nothing: rows added meanwhile are probed once it is shown again.
TEST_F(QueueDurationsTest, AHiddenColumnProbesNothingUntilItIsShown) {
    TQueueDurations durations(queue, mainThread);
    durations.SetShown(false);
    queue.AppendItem(ClipItem("Hidden", 1));
    queue.AppendItem(Item("Notes"));
    EXPECT_FALSE(mainThread.ProcessUntil([this] { return !Durations().front().empty(); }, 500ms));
    EXPECT_THAT(Durations(), ElementsAre("", ""));

    durations.SetShown(true);
    WaitForDurations();
    EXPECT_THAT(Durations(), ElementsAre("0:01", "\u2014"));
}

// Thousands of rows of one file learn its duration a slice at a time, with the main thread's other
// tasks in between, so that the window is never held long.
TEST_F(QueueDurationsTest, ManyRowsOfOneFileAreToldInSlices) {
    constexpr std::size_t kRows = 2000;
    for (std::size_t i = 0; i < kRows; ++i) {
        queue.AppendItem(ClipItem("Same", 1));
    }
    int tasks = 0;
    std::map<int, std::size_t> rowsPerTask;
    const TConnection listener = queue.Changed.Connect([&](const TQueueChange& change) {
        if (change.Kind == TQueueChangeKind::RowChanged) {
            ++rowsPerTask[tasks];
        }
    });
    // Another task of the main thread, posted again each time it runs, counts the turns.
    std::function<void()> other = [&] {
        ++tasks;
        mainThread.Post(other);
    };
    mainThread.Post(other);
    TQueueDurations durations(queue, mainThread);
    WaitForDurations();

    EXPECT_THAT(Durations(), ::testing::Each(std::string("0:01")));
    std::size_t told = 0;
    std::size_t mostInOneTurn = 0;
    for (const auto& [turn, rows] : rowsPerTask) {
        told += rows;
        mostInOneTurn = std::max(mostInOneTurn, rows);
    }
    EXPECT_EQ(told, kRows) << "each row told once";
    EXPECT_LE(mostInOneTurn, 256u);
}

} // namespace
} // namespace quillora
