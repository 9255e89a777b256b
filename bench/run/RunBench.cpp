// The queue's share of an upload run: CountItemsToUpload over 10,000 rows, and the autosave at every
// step, which writes the whole queue each time: a run of 1,000 small files saves its 1,000-row queue
// 1,000 times. Prints the totals with the time per row written, beside a 1-row queue saved as often
// (the fixed cost of a save: the atomic write and its fsync) and 10,000 rows saved once.
// Runs in a temporary program folder and settings folder, so no file of the user's is touched.

#include "application/uUploadQueue.h"
#include "application/uUploadRun.h"
#include "common/uFileUtils.h"
#include "common/uMainThread.h"
#include "localization/uLanguage.h"
#include "settings/uPaths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quillora;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kLargeQueue = 10000;
constexpr int kRunRows = 1000;
constexpr int kCountRounds = 100;
constexpr int kLargeSaveRounds = 5;

// The texts the rows' states are recognised by.
const std::string kEnglishTexts = "<Language CodePage=\"1252\">\n"
                                  "  <string name=\"cSReadyToUpload\">Ready to upload</string>\n"
                                  "  <string name=\"cSEditFirst\">Needs editing</string>\n"
                                  "  <string name=\"cSOK\">Uploaded</string>\n"
                                  "  <string name=\"cSError\">Error</string>\n"
                                  "  <string name=\"cSTerminated\">Stopped</string>\n"
                                  "</Language>\n";

// A fresh folder under the temporary folder that serves as the program folder, the settings folder
// and the data folder while the benchmark runs; removed with the object.
class TBenchFolder {
public:
    TBenchFolder() {
        std::string pattern = (fs::temp_directory_path() / "quillora-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder in " +
                                     fs::temp_directory_path().string());
        }
        FPath = pattern;
        for (const char* variable : {"QUILLORA_PROGRAM_FOLDER", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            ::setenv(variable, FPath.c_str(), 1);
        }
    }
    ~TBenchFolder() {
        std::error_code ignored;
        fs::remove_all(FPath, ignored);
    }
    TBenchFolder(const TBenchFolder&) = delete;
    TBenchFolder& operator=(const TBenchFolder&) = delete;

    const fs::path& Path() const { return FPath; }

private:
    fs::path FPath;
};

// Small video files, as a run of many small files has them, so that the rows show real sizes.
std::vector<std::string> MakeVideoFiles(const fs::path& folder, int count) {
    fs::create_directories(folder);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        const fs::path file = folder / ("clip " + std::to_string(i) + ".mp4");
        std::ofstream(file, std::ios::binary)
            << std::string(2048 + static_cast<std::size_t>(i % 7) * 512, 'v');
        files.push_back(file.string());
    }
    return files;
}

// Ready rows with everything a row of a real queue holds; with `mixed`, every third row is uploaded
// already and every seventh waits to be edited.
TUploadItemPtr MakeItem(const std::string& file, int i, bool mixed) {
    const std::string number = std::to_string(i);
    auto item = std::make_shared<TUploadItem>();
    item->Website = i % 2 == 0 ? "DemoTube" : "ClipShare";
    item->Title = "Über den Wolken – облака " + number;
    item->Filename = file;
    item->Description = "First line of the description & more\r\nSecond line with \"quotes\" and <tags>\r\n"
                        "Third line, a little longer so that the row has a realistic size.";
    item->Tags = "holiday, clouds, sky, sea, " + number;
    item->Category = "22";
    item->Language = "en";
    item->CustomFields = {{"Privacy", "public"}, {"Notes", "row " + number}};
    if (mixed && i % 3 == 0) {
        item->Results.SetStatus(TRowKind::Uploaded, "Uploaded");
        item->Results.VideoURL = "http://127.0.0.1:8080/watch/" + number;
    } else if (mixed && i % 7 == 0) {
        item->Results.SetStatus(TRowKind::EditFirst, "Needs editing");
    }
    return item;
}

void FillQueue(TUploadQueue& queue, const std::vector<std::string>& files, int rows, bool mixed) {
    for (int i = 0; i < rows; ++i) {
        queue.AppendItem(MakeItem(files[static_cast<std::size_t>(i) % files.size()], i, mixed));
    }
}

// A figure's total and its share per unit (a row unless told otherwise).
void PrintLine(const std::string& what, double seconds, double units, const char* unit = "row") {
    const double perUnit = seconds / units;
    const bool milliseconds = perUnit >= 1e-3;
    std::printf("  %-62s %10.3f ms %10.3f %s/%s\n", what.c_str(), seconds * 1e3,
                perUnit * (milliseconds ? 1e3 : 1e6), milliseconds ? "ms" : "us", unit);
}

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// What the run does to a row whose upload went through: the results into the item and the row.
void MarkUploaded(TUploadQueue& queue, const TQueueRowPtr& row, int i) {
    row->Item()->Results.VideoURL = "http://127.0.0.1:8080/watch/" + std::to_string(i);
    row->Item()->Results.EmbedCode =
        "<iframe src=\"http://127.0.0.1:8080/embed/" + std::to_string(i) + "\"></iframe>";
    queue.ShowItem(row);
    queue.SetStatus(row, TRowKind::Uploaded, Translate("cSOK"));
}

struct TRunFigures {
    double Autosave = 0;   // seconds in SaveBatch
    double RowUpdates = 0; // seconds in ShowItem and SetStatus
};

// A run over every row of `queue` as far as the queue is concerned: each step saves the whole queue to
// the autosave file, then the row is marked uploaded.
TRunFigures SimulateRun(TUploadQueue& queue, const fs::path& autosaveFile) {
    TRunFigures figures;
    int i = 0;
    for (const TQueueRowPtr& row : queue.Rows()) {
        auto start = TClock::now();
        queue.SaveBatch(autosaveFile);
        figures.Autosave += SecondsSince(start);
        start = TClock::now();
        MarkUploaded(queue, row, i++);
        figures.RowUpdates += SecondsSince(start);
    }
    return figures;
}

void MeasureCount(const std::vector<std::string>& files, const fs::path& autosaveFile) {
    TUploadQueue queue;
    auto start = TClock::now();
    FillQueue(queue, files, kLargeQueue, true);
    const double append = SecondsSince(start);
    TMainThreadQueue mainThread;
    // Counting reads no script, so the run needs no catalogue.
    TUploadRun run(queue, mainThread, autosaveFile, [] { return nullptr; });
    double best = 1e9;
    int count = 0;
    for (int round = 0; round < kCountRounds; ++round) {
        start = TClock::now();
        count = run.CountItemsToUpload();
        best = std::min(best, SecondsSince(start));
    }
    std::printf("Counting the rows to upload\n");
    PrintLine("AppendItem, " + std::to_string(kLargeQueue) + " rows (each file looked at)", append,
              kLargeQueue);
    PrintLine("CountItemsToUpload, " + std::to_string(kLargeQueue) + " rows (best of " +
                  std::to_string(kCountRounds) + ", " + std::to_string(count) + " to upload)",
              best, kLargeQueue);
    std::printf("\n");
}

double SaveLargeQueue(const std::vector<std::string>& files, const fs::path& autosaveFile) {
    TUploadQueue queue;
    FillQueue(queue, files, kLargeQueue, true);
    double best = 1e9;
    for (int round = 0; round < kLargeSaveRounds; ++round) {
        const auto start = TClock::now();
        queue.SaveBatch(autosaveFile);
        best = std::min(best, SecondsSince(start));
    }
    return best;
}

void MeasureAutosave(const std::vector<std::string>& files, const fs::path& autosaveFile) {
    TUploadQueue single;
    FillQueue(single, files, 1, false);
    auto start = TClock::now();
    for (int step = 0; step < kRunRows; ++step) {
        single.SaveBatch(autosaveFile);
    }
    const double fixed = SecondsSince(start) / kRunRows;

    TUploadQueue queue;
    FillQueue(queue, files, kRunRows, false);
    const TRunFigures run = SimulateRun(queue, autosaveFile);
    const double rowsWritten = static_cast<double>(kRunRows) * kRunRows;
    const std::uintmax_t runFileSize = fs::file_size(autosaveFile);

    const double large = SaveLargeQueue(files, autosaveFile);
    const std::uintmax_t largeFileSize = fs::file_size(autosaveFile);

    const std::string runRows = std::to_string(kRunRows);
    std::printf("Autosave at every step (TUploadQueue::SaveBatch: the whole queue, atomic write, fsync)\n");
    PrintLine("1-row queue saved " + runRows + " times (the fixed cost)", fixed * kRunRows, kRunRows, "save");
    PrintLine("run of " + runRows + " rows: " + runRows + " saves of " + runRows + " rows", run.Autosave,
              kRunRows, "save");
    PrintLine("  the same per row written (" + runRows + " x " + runRows + " rows)", run.Autosave,
              rowsWritten);
    PrintLine("  beyond the fixed cost, per row written", run.Autosave - fixed * kRunRows, rowsWritten);
    PrintLine("  the run's row updates (ShowItem, SetStatus)", run.RowUpdates, kRunRows, "step");
    std::printf("  (the batch file at the end of the run: %ju bytes)\n", runFileSize);
    PrintLine(std::to_string(kLargeQueue) + " rows saved once (best of " + std::to_string(kLargeSaveRounds) +
                  ")",
              large, kLargeQueue);
    std::printf("  (the batch file of %d rows: %ju bytes)\n", kLargeQueue, largeFileSize);
    std::printf(
        "So a run of %d files would spend about %d x %.1f ms = %.0f s in autosaves, %.1f ms per file.\n",
        kLargeQueue, kLargeQueue, large * 1e3, large * kLargeQueue, large * 1e3);
}

} // namespace

int main() {
    try {
        TBenchFolder folder;
        fs::create_directories(GetLangFolder());
        WriteFileAtomically(fs::path(GetLangFolder()) / "English.xml", kEnglishTexts);
        auto language = std::make_shared<TXMLLanguage>();
        if (!language->LoadLanguage("English")) {
            throw std::runtime_error("cannot load the language file in " + GetLangFolder());
        }
        SetProgramLanguage(language);
        const fs::path autosaveFile = GetDefaultBatchFileName();
        const std::vector<std::string> files = MakeVideoFiles(folder.Path() / "videos", kLargeQueue);
        std::printf("Queue figures (the autosave file %s in a temporary folder)\n\n", autosaveFile.c_str());
        MeasureCount(files, autosaveFile);
        MeasureAutosave(files, autosaveFile);
        SetProgramLanguage(nullptr);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_run_bench: %s\n", error.what());
        return 1;
    }
}
