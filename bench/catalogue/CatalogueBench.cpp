// Loading a large website catalogue (read, decrypt, inflate, parse, list the websites) against
// `xmllint --noout` on the same catalogue as plain XML, in the same run. Prints the times and the ratio,
// and exits with 1 when the ratio misses its goal.
//
// usage: quillora_catalogue_bench [WEBSITES] [ROUNDS]   (default 2000 websites, 7 rounds)

#include "BenchSupport.h"
#include "LargeCatalogue.h"
#include "catalogue/Encryption.h"
#include "catalogue/uUploadXMLInterface.h"
#include "common/uFileUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quillora;
using TClock = std::chrono::steady_clock;
using bench::Median;

// Wall time of one call, taken on the steady clock, which does not jump when the system clock is
// set.
double Seconds(const std::function<void()>& work) {
    const auto start = TClock::now();
    work();
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// The limit for the median of our load and list divided by the median of xmllint. For example, 30
// ms against 25 ms gives 1.2.
constexpr double kGoal = 1.5;

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so a bad argument lands in the usage check and
    // exits with 2.
    const int websites = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    if (websites <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [WEBSITES] [ROUNDS]\n", argv[0]);
        return 2;
    }

    // mkdtemp fills in the XXXXXX through the string's writable buffer, so pattern then holds the
    // created folder.
    std::string pattern = (fs::temp_directory_path() / "quillora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path folder = pattern;
    // The catalogue key comes from the settings; an empty settings folder keeps the user's out.
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);

    // The same XML goes to two files: plain for xmllint and packed for our load, so both sides
    // read the same catalogue.
    const std::string xml = bench::LargeCatalogue(websites);
    const fs::path plainFile = folder / "UploadServices.xml";
    const fs::path containerFile = folder / "UploadServices.enc";
    WriteFileAtomically(plainFile, xml);
    WriteContainerFile(containerFile, xml, {});
    std::printf("catalogue: %d websites, %.1f MB of XML, %.1f MB packed (Twofish, zlib)\n", websites,
                static_cast<double>(xml.size()) / 1e6,
                static_cast<double>(fs::file_size(containerFile)) / 1e6);

    // The path is single-quoted because std::system runs the command through the shell.
    const std::string xmllint = "xmllint --noout '" + plainFile.string() + "'";
    std::vector<double> ours;
    std::vector<double> reference;
    std::size_t listed = 0;
    // Each round times ours and then xmllint, so a slow moment of the machine tends to touch both
    // series.
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(Seconds([&] {
            // The catalogue is built inside the timed call, so reading, decrypting, inflating and
            // parsing are all counted. The name count is kept for the report.
            const TUploadXMLInterface catalogue(containerFile, TCatalogueTrust::UnsignedDraft);
            listed = catalogue.GetServiceNames().size();
        }));
        reference.push_back(Seconds([&] {
            // A non-zero status from xmllint or the shell ends the benchmark at once with exit
            // code 1.
            if (std::system(xmllint.c_str()) != 0) {
                std::fprintf(stderr, "xmllint failed\n");
                std::exit(1);
            }
        }));
    }

    // Where our time goes, step by step.
    std::vector<std::vector<double>> steps(4);
    // The steps are timed in rounds of their own and do not feed the totals above. steps[0..3]
    // hold read, decrypt+inflate, parse and list.
    for (int round = 0; round < rounds; ++round) {
        std::string bytes;
        std::string plain;
        // The document is optional so it can be built inside the timed parse step and then used by
        // the list step.
        std::optional<TXMLDocument> document;
        steps[0].push_back(Seconds([&] { bytes = ReadWholeFile(containerFile); }));
        steps[1].push_back(Seconds([&] { plain = DecryptStream(bytes, containerFile.string()); }));
        steps[2].push_back(
            Seconds([&] { document.emplace(TXMLDocument::Parse(plain, containerFile.string())); }));
        steps[3].push_back(Seconds([&] {
            std::vector<std::string> names;
            for (const TXMLNode& service : document->Root().Children()) {
                names.push_back(GetAttributeValue(service, "name", ""));
            }
        }));
    }

    // Medians keep a single slow round from swaying the ratio.
    const double oursMedian = Median(ours);
    const double referenceMedian = Median(reference);
    std::printf("listed websites: %zu\n", listed);
    std::printf("steps (medians): read %.1f ms, decrypt+inflate %.1f ms, parse %.1f ms, list %.1f ms\n",
                Median(steps[0]) * 1e3, Median(steps[1]) * 1e3, Median(steps[2]) * 1e3,
                Median(steps[3]) * 1e3);
    std::printf("load and list (median of %d): %.1f ms\n", rounds, oursMedian * 1e3);
    std::printf("xmllint --noout (median of %d): %.1f ms\n", rounds, referenceMedian * 1e3);
    const bool met =
        bench::CheckAtMost("load and list against xmllint --noout", oursMedian / referenceMedian, kGoal);

    // The error_code overload keeps a failed cleanup from throwing, so the exit code depends only
    // on the goal.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return met ? 0 : 1;
}
