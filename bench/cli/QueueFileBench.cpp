// A queue of 10,000 rows in a batch file, each program timed as a whole process from its start to its
// exit, taking turns:
//   1. loading it: `quillora-cli report --batch FILE` (reads the file, fills the rows, prints the links
//      of the uploaded ones) against `xmllint --noout FILE`; goal: processor time at most 2 times
//      xmllint's;
//   2. `quillora-cli upload --dry-run --batch FILE` (loads it and says for every row whether it would
//      go); goal: at most 0.3 s.
// Prints medians (min .. max) of the processor time (user and system, wait4) and of the time, the
// anchor, the ratios and the goals. Exits with 1 when a goal is missed.
//
// usage: quillora_queue_file_bench [ROUNDS]   (default 7)

#include "BenchSupport.h"
#include "CatalogueTrust.h"
#include "ChildProcess.h"
#include "TestEnvironment.h"
#include "application/uBatchFile.h"
#include "common/uFileUtils.h"
#include "settings/uSettings.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quillora;
using namespace quillora::bench;
namespace fs = std::filesystem;
using TClock = std::chrono::steady_clock;

constexpr int kRows = 10000;
constexpr int kFiles = 100;
constexpr double kLoadGoal = 2.0;
constexpr double kDryRunGoalSeconds = 0.3;
constexpr auto kTimeout = std::chrono::minutes(2);

// Rows as a real queue has them: files that exist, every third uploaded before.
std::vector<TUploadItemPtr> MakeItems(const fs::path& folder) {
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        const fs::path file = folder / ("clip " + std::to_string(i) + ".mp4");
        WriteFileAtomically(file, std::string(4096, 'v'));
        files.push_back(file.string());
    }
    std::vector<TUploadItemPtr> items;
    for (int i = 0; i < kRows; ++i) {
        const std::string number = std::to_string(i);
        auto item = std::make_shared<TUploadItem>();
        item->Website = i % 2 == 0 ? "DemoTube" : "DemoTube Open";
        item->Title = "Über den Wolken – облака " + number;
        item->Filename = files[static_cast<std::size_t>(i % kFiles)];
        item->Description = "First line of the description & more\r\nSecond line with \"quotes\" and <tags>";
        item->Tags = "holiday, clouds, sky, sea, " + number;
        item->Category = "22";
        item->Language = "en";
        if (i % 3 == 0) {
            item->Results.SetStatus(TRowKind::Uploaded, "Uploaded");
            item->Results.VideoURL = "http://127.0.0.1:8080/watch?v=" + number;
        }
        items.push_back(std::move(item));
    }
    return items;
}

struct TFigures {
    std::vector<double> Processor;
    std::vector<double> Seconds;
};

void Run(const std::string& program, const std::vector<std::string>& arguments, TFigures& figures) {
    const auto start = TClock::now();
    test::TChildProcess child(program, arguments);
    if (const int exitCode = child.Wait(kTimeout); exitCode != 0) {
        throw std::runtime_error(program + " failed with exit code " + std::to_string(exitCode));
    }
    figures.Seconds.push_back(std::chrono::duration<double>(TClock::now() - start).count());
    figures.Processor.push_back(ProcessorSeconds(child.Usage()));
}

void Print(const char* what, const TFigures& figures) {
    std::printf("  %-44s processor %7.3f s (%.3f .. %.3f)   time %7.3f s (%.3f .. %.3f)\n", what,
                Median(figures.Processor), Minimum(figures.Processor), Maximum(figures.Processor),
                Median(figures.Seconds), Minimum(figures.Seconds), Maximum(figures.Seconds));
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::stoi(argv[1]) : 7;
    StartSignalCleanup();
    try {
        const test::TTempFolder folder;
        RemoveOnSignal(folder.Path());
        const test::TScopedEnv programFolder("QUILLORA_PROGRAM_FOLDER", folder.Path().string());
        const test::TScopedEnv configHome("XDG_CONFIG_HOME", (folder.Path() / "config").string());
        const test::TScopedEnv dataHome("XDG_DATA_HOME", (folder.Path() / "data").string());
        fs::create_directories(folder.Path() / "Lang");
        fs::copy_file(QUILLORA_ENGLISH, folder.Path() / "Lang/English.xml");
        WriteRegString(kSettingsKey, "Language", "English");
        WriteRegInteger(kSettingsKey, "Auto Update", 0);
        fs::copy_file(QUILLORA_DEMO_CATALOGUE, folder.Path() / "UploadServices.enc");
        test::SignWithTestKey(folder.Path() / "UploadServices.enc");

        const fs::path batch = folder.Path() / "Batch.xml";
        SaveBatchFile(batch, MakeItems(folder.Path()));
        const std::string xmllint = FindInPath("xmllint");
        std::printf("A batch file of %d rows (%ju bytes); whole processes taking turns, %d rounds.\n", kRows,
                    static_cast<std::uintmax_t>(fs::file_size(batch)), rounds);
        std::fflush(stdout);

        TFigures anchor, load, dryRun;
        for (int round = 0; round < rounds; ++round) {
            Run(xmllint, {"--noout", batch.string()}, anchor);
            Run(QUILLORA_CLI, {"report", "--batch", batch.string()}, load);
            Run(QUILLORA_CLI, {"upload", "--dry-run", "--batch", batch.string()}, dryRun);
        }
        Print("anchor: xmllint --noout", anchor);
        Print("quillora-cli report (loads the batch)", load);
        Print("quillora-cli upload --dry-run", dryRun);

        const double loadRatio = Median(load.Processor) / Median(anchor.Processor);
        const bool loadMet = loadRatio <= kLoadGoal;
        std::printf("  loading, processor time against xmllint: %.2f (goal <= %.1f) %s\n", loadRatio,
                    kLoadGoal, loadMet ? "met" : "MISSED");
        const bool dryRunMet = Median(dryRun.Seconds) <= kDryRunGoalSeconds;
        std::printf("  dry run: %.3f s (goal <= %.1f s) %s\n", Median(dryRun.Seconds), kDryRunGoalSeconds,
                    dryRunMet ? "met" : "MISSED");
        return loadMet && dryRunMet ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "quillora_queue_file_bench: %s\n", error.what());
        return 1;
    }
}
