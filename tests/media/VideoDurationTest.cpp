#include "TestEnvironment.h"
#include "VideoClips.h"
#include "media/uDurationCache.h"
#include "media/uVideoDuration.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillora {
namespace {

using test::TTempFolder;
using test::WriteVideoClip;

TEST(VideoDurationTest, ReadsTheLengthOfRealClipsInCommonContainers) {
    const TTempFolder folder;
    const struct {
        const char* name;
        int seconds;
    } cases[] = {
        {"clip.mp4", 1}, {"clip.mkv", 2}, {"clip.webm", 1}, {"clip.avi", 1}, {"clip without extension", 2}};
    for (const auto& c : cases) {
        const auto file = folder.Path() / c.name;
        if (file.has_extension()) {
            WriteVideoClip(file, c.seconds);
        }
    }
    // Told by its content.
    std::filesystem::copy_file(folder.Path() / "clip.mkv", folder.Path() / "clip without extension");
    for (const auto& c : cases) {
        const TVideoDuration duration = ProbeVideoDuration(folder.Path() / c.name);
        ASSERT_TRUE(duration.has_value()) << c.name;
        EXPECT_NEAR(*duration, c.seconds, 0.1) << c.name;
    }
}

TEST(VideoDurationTest, FilesThatAreNoVideoHaveNone) {
    const TTempFolder folder;
    WriteVideoClip(folder.Path() / "whole.mp4", 1);
    std::string head(64, '\0');
    {
        std::ifstream whole(folder.Path() / "whole.mp4", std::ios::binary);
        whole.read(head.data(), static_cast<std::streamsize>(head.size()));
    }
    const std::filesystem::path files[] = {
        folder.Write("notes.mp4", "These are the notes for the video, not the video.\n"),
        folder.Write("empty.mp4", ""),
        folder.Write("cut.mp4", head),
        folder.Path() / "missing.mp4",
        folder.Path(), // a folder
    };
    for (const auto& file : files) {
        EXPECT_EQ(ProbeVideoDuration(file), std::nullopt) << file;
    }
}

TEST(VideoDurationTest, NamesThatLookLikeAddressesAreReadAsFileNames) {
    const TTempFolder folder;
    WriteVideoClip(folder.Path() / "clip.mp4", 1);
    const std::string clip = (folder.Path() / "clip.mp4").string();
    // The libraries would fetch or join these; the probe only opens files of that name, which are not there.
    for (const std::string& name : {std::string("http://127.0.0.1:9/clip.mp4"), "concat:" + clip + "|" + clip,
                                    "subfile,,start,0,end,0,,:" + clip}) {
        EXPECT_EQ(ProbeVideoDuration(name), std::nullopt) << name;
    }
}

// Each of these once kept the probe waiting for ever on a FIFO or swelled it by a gigabyte.
TEST(VideoDurationTest, OnlyRegularFilesInVideoContainersAreRead) {
    const TTempFolder folder;
    const auto fifo = folder.Path() / "fifo.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::WriteFileListNamedLikeVideos(folder.Path() / "list.mp4", folder.Path() / "playlist.mp4",
                                       "fifo.mp4");
    test::WriteInflatingHeaderVideo(folder.Path() / "inflating.mp4", 1u << 30);
    for (const char* name : {"fifo.mp4", "list.mp4", "playlist.mp4", "inflating.mp4"}) {
        EXPECT_EQ(ProbeVideoDuration(folder.Path() / name), std::nullopt) << name;
    }
}

TEST(VideoDurationTest, AProbeThatIsAskedToStopGivesUp) {
    const TTempFolder folder;
    WriteVideoClip(folder.Path() / "clip.mp4", 1);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(ProbeVideoDuration(folder.Path() / "clip.mp4", stop.get_token()), std::nullopt);
    EXPECT_TRUE(ProbeVideoDuration(folder.Path() / "clip.mp4").has_value());
}

TEST(VideoDurationTest, ClockTextOrADashForNone) {
    EXPECT_EQ(DurationText(1.0), "0:01");
    EXPECT_EQ(DurationText(3725.4), "1:02:05");
    EXPECT_EQ(DurationText(std::nullopt), "\u2014");
}

TEST(DurationCacheTest, ProbesAgainOnlyWhenTheFileChanged) {
    const TTempFolder folder;
    const auto file = folder.Path() / "clip.mkv";
    WriteVideoClip(file, 1);
    TDurationCache cache;
    ASSERT_TRUE(cache.DurationOf(file).has_value());
    EXPECT_NEAR(*cache.DurationOf(file), 1, 0.1);

    // The same name, another video: its new size and time show it.
    WriteVideoClip(file, 3);
    ASSERT_TRUE(cache.DurationOf(file).has_value());
    EXPECT_NEAR(*cache.DurationOf(file), 3, 0.1);

    // A known file whose size and time stay is answered from the cache, even once it became unreadable
    // in between; a file that went away is none, and is probed again when it is back.
    const auto time = std::filesystem::last_write_time(file);
    const auto size = std::filesystem::file_size(file);
    {
        std::ofstream damage(file, std::ios::binary | std::ios::in);
        damage.write("XXXX", 4);
    }
    std::filesystem::last_write_time(file, time);
    ASSERT_EQ(std::filesystem::file_size(file), size);
    ASSERT_TRUE(cache.DurationOf(file).has_value());
    std::filesystem::remove(file);
    EXPECT_EQ(cache.DurationOf(file), std::nullopt);
    WriteVideoClip(file, 2);
    ASSERT_TRUE(cache.DurationOf(file).has_value());
    EXPECT_NEAR(*cache.DurationOf(file), 2, 0.1);
}

} // namespace
} // namespace quillora
