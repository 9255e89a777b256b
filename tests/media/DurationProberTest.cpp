/*
 * Tests TDurationProber, which probes requested files away from the main thread and passes each
 * batch of results to a callback run through TMainThreadQueue. Results must arrive on the main
 * thread, repeated requests must collapse to one answer per file, and destroying the prober must
 * drop anything still waiting.
 */
#include "TestEnvironment.h"
#include "VideoClips.h"
#include "common/uMainThread.h"
#include "media/uDurationProber.h"

#include <gtest/gtest.h>
#include <map>

namespace quillora {
namespace {

using namespace std::chrono_literals;
using test::TTempFolder;

TEST(DurationProberTest, HandsEveryRequestedFileBackOnTheMainThread) {
    const TTempFolder folder;
    const std::string clip = (folder.Path() / "clip.mp4").string();
    test::WriteVideoClip(clip, 1);
    const std::string notes = folder.Write("notes.txt", "no video").string();

    TMainThreadQueue mainThread;
    TDurationCache cache;
    std::map<std::string, TVideoDuration> probed;
    const std::thread::id mainId = std::this_thread::get_id();
    TDurationProber prober(mainThread, cache, [&](const TDurationProber::TResults& results) {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        for (const auto& [file, duration] : results) {
            probed[file] = duration;
        }
    });
    // A file asked for again, while it waits or is being probed, comes back with the same answer.
    for (const std::string& file : {clip, notes, clip, notes, clip}) {
        prober.Request(file);
    }
    // The five requests name only two files, so the queue is pumped until both have arrived or 30
    // seconds have passed.
    ASSERT_TRUE(mainThread.ProcessUntil([&] { return probed.size() == 2; }, 30s));
    ASSERT_TRUE(probed[clip].has_value());
    EXPECT_NEAR(*probed[clip], 1, 0.1);
    // A text file has no duration and comes back as an empty value rather than being left out.
    EXPECT_EQ(probed[notes], std::nullopt);
}

TEST(DurationProberTest, GoingAwayWithFilesWaitingDeliversNothingLater) {
    const TTempFolder folder;
    const std::string clip = (folder.Path() / "clip.mp4").string();
    test::WriteVideoClip(clip, 1);
    TMainThreadQueue mainThread;
    TDurationCache cache;
    bool told = false;
    {
        TDurationProber prober(mainThread, cache, [&](const TDurationProber::TResults&) { told = true; });
        prober.Request(clip);
        for (int i = 0; i < 50; ++i) {
            prober.Request((folder.Path() / ("missing" + std::to_string(i) + ".mp4")).string());
        }
    }
    // Running whatever the queue holds after the prober is gone shows that none of the 51 requests
    // delivered a result.
    mainThread.ProcessPending();
    EXPECT_FALSE(told);
}

} // namespace
} // namespace quillora
