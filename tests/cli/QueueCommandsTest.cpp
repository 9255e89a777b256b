/*
 * Runs the queue commands end to end: each test drives the program as a child process through
 * RunCli against the fixture's demo website, then reads the saved batch file back with Queue().
 * Beside adding, uploading, listing and reporting, the tests hold the program to limits: a
 * 200000-row queue saved in bounded memory, video libraries loaded only by commands that show
 * lengths, video-like files that would block or inflate, a run without a terminal, four-digit row
 * numbers, usage errors and a file name that is no UTF-8.
 */
#include "ChildProcess.h"
#include "CliFixture.h"
#include "VideoClips.h"
#include "common/uFileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quillora {
namespace {

namespace fs = std::filesystem;
using test::QueueCommandsTest;
using test::RunCli;
using test::TRun;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(QueueCommandsTest, AddMakesARowPerFileAndWebsiteInDropOrder) {
    // Two files by two websites make four rows, ordered by file first and then by website in the
    // order given.
    const TRun run =
        RunCli({"add", FFirst, FSecond, "--website", "DemoTube Open", "--website", "DemoTube", "--field",
                "AUTHOR=Ann", "--field", "PLAYLIST=Trips", "--tags", "sea sun", "--batch", FBatch});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("row 1: DemoTube Open: First clip.mp4: Ready to upload\n"));

    const auto rows = Queue();
    ASSERT_EQ(rows.size(), 4u);
    std::vector<std::string> order;
    for (const auto& row : rows) {
        order.push_back(row->Website + " " + fs::path(row->Filename).filename().string() + " " +
                        row->Results.Status);
    }
    EXPECT_THAT(order, ElementsAre("DemoTube Open First clip.mp4 Ready to upload",
                                   "DemoTube First clip.mp4 Ready to upload",
                                   "DemoTube Open Second.mp4 Ready to upload",
                                   "DemoTube Second.mp4 Ready to upload"));
    // The title comes from the file name without its extension.
    EXPECT_EQ(rows[0]->Title, "First clip");
    EXPECT_EQ(rows[0]->Filename, FFirst);

    // A second add appends to the same queue; a row that needs editing is kept, says which field and
    // rule, and the command fails.
    const TRun second = RunCli({"add", FFirst, "--website", "DemoTube", "--batch", FBatch});
    EXPECT_EQ(second.ExitCode, 1) << second.Err;
    EXPECT_THAT(second.Out, HasSubstr("row 5: DemoTube: First clip.mp4: Needs editing (Playlist: "));
    EXPECT_THAT(second.Err, HasSubstr("row 5 is kept but needs editing: Playlist: "));
    EXPECT_EQ(Queue().size(), 5u);
}

TEST_F(QueueCommandsTest, UploadRunsTheQueueAndWritesTheResultsBack) {
    ASSERT_EQ(
        RunCli({"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
            .ExitCode,
        0);
    // The JSON run writes one event per line: row-started, status changes, the row's result, and a
    // summary with a count per outcome.
    const TRun run = RunCli({"upload", "--json", "--batch", FBatch});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_THAT(run.Out, HasSubstr("{\"event\":\"row-started\",\"row\":1,\"website\":\"DemoTube Open\""));
    EXPECT_THAT(run.Out, HasSubstr("{\"event\":\"status\",\"row\":1,\"status\":\"Uploading the video...\"}"));
    EXPECT_THAT(run.Out, HasSubstr("\"result\":\"ok\",\"status\":\"Uploaded\",\"url\":\"" +
                                   FWebsite.URL("/watch/1") + "\""));
    EXPECT_THAT(run.Out, HasSubstr("{\"event\":\"summary\",\"uploaded\":1,\"failed\":0,\"stopped\":0,"
                                   "\"need_editing\":0,\"missing\":0,\"not_run\":0,\"error\":\"\"}"));
    // After the whole run no bytes are left to send.
    EXPECT_THAT(run.Out, HasSubstr(",\"run_bytes_left\":0,\"run_bytes_per_second\":"));
    EXPECT_TRUE(test::IsJsonLines(run.Out)) << run.Out;
    EXPECT_EQ(ReadWholeFile(FWebsite.Storage() / "1"), ReadWholeFile(FFirst));

    // The URL is written back into the batch file, so list and report, run later as separate
    // processes, see it; report makes one HTML link per uploaded row, named by its title.
    EXPECT_EQ(Queue().at(0)->Results.VideoURL, FWebsite.URL("/watch/1"));
    EXPECT_THAT(RunCli({"list", "--batch", FBatch}).Out, HasSubstr(FWebsite.URL("/watch/1")));
    EXPECT_EQ(RunCli({"report", "--batch", FBatch}).Out,
              "<a href=\"" + FWebsite.URL("/watch/1") + "\">First clip</a><br/>\n");

    // Uploaded rows are not sent again.
    const TRun again = RunCli({"upload", "--batch", FBatch});
    EXPECT_EQ(again.ExitCode, 0);
    // A second stored file "2" would mean the uploaded row was sent again.
    EXPECT_FALSE(fs::exists(FWebsite.Storage() / "2"));
}

// A queue far past the XML parser's default limits (10 MB) is changed and saved whole, in memory that
// grows with the file and no faster.
TEST_F(QueueCommandsTest, AQueueOfTwoHundredThousandRowsLoadsAndSaves) {
    constexpr std::size_t kRows = 200000;
    std::vector<TUploadItemPtr> items;
    for (std::size_t i = 0; i < kRows; ++i) {
        auto item = std::make_shared<TUploadItem>();
        item->Website = "DemoTube Open";
        item->Title = "Clip " + std::to_string(i);
        item->Filename = FFirst;
        // Each row carries over 200 bytes of description with quotes, an ampersand, angle brackets
        // and CR LF, so the saved file needs escaping throughout.
        item->Description = "A walk by the sea, row " + std::to_string(i) +
                            ", with \"quotes\" & <marks>\r\n" + std::string(200, 'd');
        item->Tags = "sea, walk, summer";
        item->Results.Status = "Ready to upload";
        item->CustomFields = {{"AUTHOR", "Ann"}};
        items.push_back(item);
    }
    SaveBatchFile(FBatch, items);
    const auto fileBytes = static_cast<long>(fs::file_size(FBatch));
    // 50L << 20 is 50 MiB, 52428800 bytes, well past the parser's default limit.
    ASSERT_GT(fileBytes, 50L << 20);

    // The move runs as a TChildProcess so that its own resource usage can be read after it ends;
    // ten minutes bounds the wait.
    test::TChildProcess move(test::CliProgram(), {"move", "1", "down", "--batch", FBatch});
    ASSERT_EQ(move.Wait(std::chrono::minutes(10)), 0);

    const std::vector<TUploadItemPtr> saved = Queue();
    ASSERT_EQ(saved.size(), kRows);
    // Rows 1 and 2 swapped and the last description unchanged show that every row survived the
    // load and the save, escaped text included.
    EXPECT_EQ(saved[0]->Title, "Clip 1");
    EXPECT_EQ(saved[1]->Title, "Clip 0");
    EXPECT_EQ(saved[kRows - 1]->Description, items[kRows - 1]->Description);
    // No lock file is left behind once the command ends.
    EXPECT_FALSE(fs::exists(FBatch + ".lock"));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The peak of the program, in kilobytes: a few copies of the file's size at most.
    const long peakKb = move.Usage().ru_maxrss;
    RecordProperty("PeakKb", std::to_string(peakKb));
    RecordProperty("FileKb", std::to_string(fileBytes / 1024));
    // ru_maxrss is in kilobytes on Linux. The bound is 100 MiB plus 16 times the file: for a 60
    // MiB file, 61440 kB, that is 102400 + 983040 = 1085440 kB. Sanitizer builds are left out
    // since their bookkeeping inflates memory.
    EXPECT_LT(peakKb, 100 * 1024 + 16 * fileBytes / 1024) << "file: " << fileBytes / 1024 << " kB";
#endif
}

TEST_F(QueueCommandsTest, ListAndShowTellEachVideosLength) {
    const std::string clip = (FFolder.Path() / "clip.mkv").string();
    // WriteVideoClip makes a clip of 2 seconds, while FFirst holds no video, so list shows 0:02
    // for one row and an em dash for the other; in JSON the unknown length is null.
    test::WriteVideoClip(clip, 2);
    ASSERT_EQ(RunCli({"add", clip, FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch",
                      FBatch})
                  .ExitCode,
              0);

    const std::string list = RunCli({"list", "--batch", FBatch}).Out;
    EXPECT_THAT(list, HasSubstr(" 0:02  "));
    EXPECT_THAT(list, HasSubstr(" \u2014  ")) << "the first clip is a stand-in, no video";
    EXPECT_THAT(RunCli({"show", "1", "--batch", FBatch}).Out, HasSubstr("  Duration:     0:02\n"));
    EXPECT_THAT(RunCli({"show", "2", "--batch", FBatch}).Out, HasSubstr("  Duration:     \u2014\n"));
    const std::string json = RunCli({"list", "--json", "--batch", FBatch}).Out;
    EXPECT_THAT(json, HasSubstr("\"duration\":2"));
    EXPECT_THAT(json, HasSubstr("\"duration\":null"));
}

// The video libraries bring a hundred libraries of their own, whose loading would cost every start-up:
// only a command that tells lengths loads them.
TEST_F(QueueCommandsTest, OnlyCommandsThatTellLengthsLoadTheVideoLibraries) {
    const std::string clip = (FFolder.Path() / "clip.mkv").string();
    test::WriteVideoClip(clip, 1);
    ASSERT_EQ(RunCli({"add", clip, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
                  .ExitCode,
              0);
    // With LD_DEBUG=files the glibc loader writes each library it loads to standard error, so
    // finding libavformat there shows the video libraries were loaded; the child processes inherit
    // the variable while loaderLog lives.
    const test::TScopedEnv loaderLog("LD_DEBUG", "files");
    const auto loadsVideoLibraries = [](const std::vector<std::string>& arguments) {
        return RunCli(arguments).Err.find("libavformat") != std::string::npos;
    };

    // None of these commands tell lengths, upload in dry-run mode included; list and show do.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--version"},
             {"websites"},
             {"report", "--batch", FBatch},
             {"upload", "--dry-run", "--batch", FBatch},
         }) {
        EXPECT_FALSE(loadsVideoLibraries(arguments)) << arguments.front();
    }
    EXPECT_TRUE(loadsVideoLibraries({"list", "--batch", FBatch}));
    EXPECT_TRUE(loadsVideoLibraries({"show", "1", "--batch", FBatch}));
}

// Files named like videos that are lists of other files or inflate to a gigabyte are no videos: the
// list neither waits for ever nor swells.
TEST_F(QueueCommandsTest, ListingHostileVideoFilesNeitherHangsNorSwells) {
    const fs::path videos = FFolder.Path() / "videos";
    // A named pipe with no writer blocks whoever opens it for reading, and the list files named
    // like videos point at it.
    ASSERT_EQ(::mkfifo((videos / "fifo").c_str(), 0600), 0);
    test::WriteFileListNamedLikeVideos(videos / "list.mp4", videos / "playlist.mp4", "fifo");
    // 1u << 30 is 1 GiB, the size the header would inflate to.
    test::WriteInflatingHeaderVideo(videos / "inflating.mp4", 1u << 30);
    ASSERT_EQ(
        RunCli({"add", FFirst, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch})
            .ExitCode,
        0);
    // The plain list, with one ordinary row, gives the baseline peak memory.
    const TRun plain = RunCli({"list", "--batch", FBatch});
    for (const char* name : {"list.mp4", "playlist.mp4", "inflating.mp4"}) {
        ASSERT_EQ(RunCli({"add", (videos / name).string(), "--website", "DemoTube Open", "--field",
                          "AUTHOR=Ann", "--batch", FBatch})
                      .ExitCode,
                  0);
    }

    const TRun hostile = RunCli({"list", "--batch", FBatch});
    EXPECT_EQ(hostile.ExitCode, 0) << hostile.Err;
    EXPECT_EQ(Queue().size(), 4U);
    constexpr long kProbeCapKiB = 64 * 1024;
    // The hostile list may exceed the baseline by the 64 MiB probe cap plus another 64 MiB, 131072
    // KiB in all, and must still exit 0 with all 4 rows kept.
    EXPECT_LT(hostile.PeakMemoryKiB, plain.PeakMemoryKiB + kProbeCapKiB + 64 * 1024);
}

TEST_F(QueueCommandsTest, WithoutATerminalARejectedLoginEndsTheRowAndTheRunGoesOn) {
    ASSERT_EQ(RunCli({"add", FFirst, "--website", "DemoTube", "--website", "DemoTube Open", "--field",
                      "AUTHOR=Ann", "--field", "PLAYLIST=Trips", "--batch", FBatch})
                  .ExitCode,
              0);
    // DemoTube needs an account and no password is saved; with no terminal none can be asked for,
    // so row 1 fails, row 2 for DemoTube Open still uploads, and the run exits 1 because a row
    // failed.
    const TRun run = RunCli({"upload", "--batch", FBatch});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_THAT(run.Out, HasSubstr("1 uploaded, 1 failed, 0 need editing, 0 missing"));
    EXPECT_THAT(run.Out,
                HasSubstr("row 1: DemoTube: First clip.mp4: Error: No password is saved for the website "
                          "\"DemoTube\"; nothing was sent to it."));
    const auto rows = Queue();
    EXPECT_EQ(rows.at(0)->Results.Status, "Error");
    // No password is saved and none can be asked for: nothing is sent with an empty one.
    EXPECT_EQ(rows.at(0)->ErrorText,
              "No password is saved for the website \"DemoTube\"; nothing was sent to it.");
    EXPECT_EQ(rows.at(1)->Results.Status, "Uploaded");
}

// Row numbers of four digits keep the list in columns.
TEST_F(QueueCommandsTest, AListOfThousandsOfRowsStaysInColumns) {
    // The rows are saved straight to the batch file as already uploaded, so list has only to
    // format them.
    std::vector<TUploadItemPtr> items;
    for (int i = 0; i < 1000; ++i) {
        auto item = std::make_shared<TUploadItem>();
        item->Website = "DemoTube Open";
        item->Filename = FFirst;
        item->Results.SetStatus(TRowKind::Uploaded, "Uploaded");
        item->Results.VideoURL = "http://127.0.0.1/watch?v=" + std::to_string(i);
        items.push_back(std::move(item));
    }
    SaveBatchFile(FBatch, items);

    const std::string list = RunCli({"list", "--batch", FBatch}).Out;
    // Row numbers are right-aligned to the width of the largest, 1000: row 2 gets three spaces
    // before it, and each URL line is indented by six, the four digits plus the two spaces after
    // them.
    EXPECT_THAT(list, HasSubstr("\n   2  DemoTube Open "));
    EXPECT_THAT(list, HasSubstr("\n1000  DemoTube Open "));
    EXPECT_THAT(list, HasSubstr("\n      http://127.0.0.1/watch?v=999\n"));
}

TEST_F(QueueCommandsTest, BadUsageAndEmptyQueues) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    // Exit code 2 marks a wrong command line, such as a file given both by position and with
    // --file; 1 marks a command that could not do its work, such as a missing file or an empty
    // queue. Every message starts with the program's name.
    const std::vector<Case> cases = {
        {{"add"}, 2},
        {{"add", "--website"}, 2},
        {{"add", FFirst, "--file", FFirst, "--website", "DemoTube"}, 2},
        {{"add", (FFolder.Path() / "missing.mp4").string(), "--website", "DemoTube"}, 1},
        {{"add", FFirst}, 2}, // no website given and none remembered
        {{"upload", "--bogus"}, 2},
        {{"upload", "--batch", FBatch}, 1}, // the queue is empty
        {{"list", "extra"}, 2},
        {{"account", "verify"}, 2},
        {{"account", "forget", "DemoTube", "Other"}, 2},
        {{"frobnicate"}, 2},
    };
    for (const auto& c : cases) {
        const TRun run = RunCli(c.arguments);
        EXPECT_EQ(run.ExitCode, c.exitCode) << ::testing::PrintToString(c.arguments) << run.Err;
        EXPECT_THAT(run.Err, HasSubstr("quillora-cli: ")) << ::testing::PrintToString(c.arguments);
    }
}

// A file name that is no UTF-8 (Latin-1 "café") is the file's name all the same: kept and opened byte for
// byte, shown with a replacement character.
TEST_F(QueueCommandsTest, AFileNameThatIsNoUtf8IsKeptByteForByte) {
    // 0xE9 alone is not valid UTF-8: the output shows U+FFFD in its place, while the queue keeps
    // and uploads the name's bytes unchanged, also after the upload writes its results back.
    const std::string latin1 = FFolder.Write("videos/caf\xE9 clip.mp4", std::string(50000, 'c')).string();
    const TRun added =
        RunCli({"add", latin1, "--website", "DemoTube Open", "--field", "AUTHOR=Ann", "--batch", FBatch});
    EXPECT_EQ(added.ExitCode, 0) << added.Err;
    EXPECT_EQ(added.Out, "row 1: DemoTube Open: caf\uFFFD clip.mp4: Ready to upload\n");
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Queue().front()->Filename, latin1);
    EXPECT_THAT(RunCli({"list", "--batch", FBatch}).Out, HasSubstr("caf\uFFFD clip.mp4"));

    const TRun upload = RunCli({"upload", "--json", "--batch", FBatch});
    EXPECT_EQ(upload.ExitCode, 0) << upload.Out << upload.Err;
    EXPECT_THAT(upload.Out, HasSubstr("\"outcome\":\"uploaded\""));
    EXPECT_EQ(Queue().front()->Filename, latin1);
}

} // namespace
} // namespace quillora
