// Loads and saves a batch of 10,000 rows and sets the times beside a plain libxml2 parse (and write)
// of the same file. Prints the best of several rounds and the time per row, and exits with 1 when
// loading the file takes more than twice the plain parse.

#include "BenchSupport.h"
#include "application/uBatchFile.h"
#include "application/uUploadQueue.h"
#include "common/uFileUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quillora;
namespace fs = std::filesystem;

// The row count also divides each best time for the per-row figure, and the file size for the
// bytes-per-row line.
constexpr int kRows = 10000;
constexpr int kRounds = 10;
// The limit for LoadBatchFile's best time divided by the best plain libxml2 parse. For example, 35
// ms against 20 ms gives 1.75.
constexpr double kLoadGoal = 2;
// The place of LoadBatchFile in the list of measures in main.
constexpr std::size_t kLoadMeasure = 3;

// Even rows go to DemoTube and odd rows to ClipShare. Rows whose index divides by 3 are "Uploaded"
// with a link and embed code; the others have empty ones. Row 3, for example, is a ClipShare row
// marked Uploaded. The texts carry non-ASCII letters, &, quotes, < and CR LF, so the writer has to
// escape them.
std::vector<TUploadItemPtr> MakeItems() {
    std::vector<TUploadItemPtr> items;
    for (int i = 0; i < kRows; ++i) {
        const std::string number = std::to_string(i);
        auto item = std::make_shared<TUploadItem>();
        item->Website = i % 2 == 0 ? "DemoTube" : "ClipShare";
        item->Title = "Über den Wolken – облака " + number;
        item->Filename = "/home/anna/Videos/Holiday 2024/clip " + number + ".mp4";
        item->Description =
            "First line of the description & more\r\nSecond line with \"quotes\" and <tags>\r\n"
            "Third line, a little longer so that the row has a realistic size.";
        item->Tags = "holiday, clouds, sky, sea, " + number;
        item->Category = "22";
        item->Language = "en";
        item->Results.Status = i % 3 == 0 ? "Uploaded" : "Ready to upload";
        item->Results.VideoURL = i % 3 == 0 ? "http://127.0.0.1:8080/watch?v=" + number + "&list=7" : "";
        item->Results.EmbedCode =
            i % 3 == 0 ? "<iframe src=\"http://127.0.0.1:8080/embed/" + number + "\"></iframe>" : "";
        item->CustomFields = {{"Privacy", "public"}, {"Notes", "row " + number}};
        items.push_back(std::move(item));
    }
    return items;
}

// Best starts at 1e9 seconds so that the first round's time always replaces it.
struct TMeasure {
    const char* Name;
    std::function<void()> Work;
    double Best = 1e9; // seconds
};

// Runs every measure once per round, so that a busy moment of the machine does not fall on one of
// them alone, and keeps the best time of each.
void MeasureAll(std::vector<TMeasure>& measures) {
    for (int round = 0; round < kRounds; ++round) {
        for (TMeasure& measure : measures) {
            const auto start = std::chrono::steady_clock::now();
            measure.Work();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            measure.Best = std::min(measure.Best, took.count());
        }
    }
}

} // namespace

int main() {
    // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable array rather
    // than a string literal.
    char pattern[] = "/tmp/quillora-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    const fs::path file = folder / "Batch.xml";
    const std::vector<TUploadItemPtr> items = MakeItems();
    // The file is written once before measuring so that the load measures have input. The
    // SaveBatchFile measure later rewrites it with the same items.
    SaveBatchFile(file, items);
    // The text is read once here, so the parse measures leave out file reading and only
    // LoadBatchFile pays for it.
    const std::string text = ReadWholeFile(file);
    std::printf("%d rows, %zu bytes (%.0f bytes/row)\n\n", kRows, text.size(),
                static_cast<double>(text.size()) / kRows);

    xmlInitParser();
    // NONET keeps the parser from fetching anything over the network. NOBLANKS drops
    // whitespace-only text nodes.
    const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS;
    // This parsed document is the fixed input of the write measure. It lives until every round is
    // over.
    xmlDoc* parsed = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options);
    // Sink adds up the returned sizes so that the results are used. main fails when it is still 0,
    // that is, when every load and text gave nothing.
    std::size_t sink = 0;
    // The order is load-bearing: the first entry is the reference for every ratio, and entry
    // kLoadMeasure (3) must stay LoadBatchFile.
    std::vector<TMeasure> measures = {
        {"reference: libxml2 parse (xmlReadMemory)",
         [&] {
             // Parse and free happen in one timed step, so each round pays for building and
             // releasing the tree.
             xmlFreeDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, options));
         }},
        {"reference: libxml2 write (xmlDocDumpMemory)",
         [&] {
             xmlChar* bytes = nullptr;
             int size = 0;
             xmlDocDumpMemory(parsed, &bytes, &size);
             xmlFree(bytes);
         }},
        {"XMLToUploadItems (parse, read the items)", [&] { sink += XMLToUploadItems(text, "bench").size(); }},
        {"LoadBatchFile (read the file, parse, items)", [&] { sink += LoadBatchFile(file).size(); }},
        {"TUploadQueue::LoadBatch (and fill every row)",
         [&] {
             // A fresh queue in each round means every load starts from an empty queue.
             TUploadQueue queue;
             queue.LoadBatch(file);
             sink += queue.Count();
         }},
        {"UploadItemsToXML (the batch text)", [&] { sink += UploadItemsToXML(items).size(); }},
        {"SaveBatchFile (text, atomic write, fsync)", [&] { SaveBatchFile(file, items); }},
    };
    MeasureAll(measures);
    // The document is freed only here, because the write measure uses it in every round.
    xmlFreeDoc(parsed);

    const double reference = measures.front().Best;
    for (const TMeasure& measure : measures) {
        std::printf("%-46s %8.1f ms  %6.2f us/row  %5.2f x libxml2 parse\n", measure.Name, measure.Best * 1e3,
                    measure.Best * 1e6 / kRows, measure.Best / reference);
    }

    // The ratio of the best load to the best parse, for example 35 ms / 20 ms = 1.75.
    const double load = measures[kLoadMeasure].Best / reference;
    const bool met =
        bench::CheckAtMost(std::string(measures[kLoadMeasure].Name) + " against the parse", load, kLoadGoal);

    fs::remove_all(folder);
    // The exit code is 0 only when the goal was met and the measures produced some output.
    return sink != 0 && met ? 0 : 1;
}
