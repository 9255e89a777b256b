#include "ChildFigures.h"

#include "BenchSupport.h"
#include "ChildProcess.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace quillora::bench {

void PrintFigures(const std::vector<double>& figures) {
    std::printf("RESULT");
    for (const double figure : figures) {
        std::printf(" %.6f", figure);
    }
    std::printf("\n");
    std::fflush(stdout);
}

void PrintMedian(const char* what, const std::vector<double>& values, const char* unit, int decimals) {
    std::printf("  %-52s %9.*f %-7s (%.*f .. %.*f)\n", what, decimals, Median(values), unit, decimals,
                Minimum(values), decimals, Maximum(values));
}

void PrintFailure(const std::string& error) {
    std::printf("ERROR %s\n", error.c_str());
    std::fflush(stdout);
}

std::vector<double> FiguresOfChild(const std::vector<std::string>& arguments, std::size_t count,
                                   std::chrono::milliseconds timeout) {
    test::TChildProcess child(std::filesystem::read_symlink("/proc/self/exe").string(), arguments);
    const std::string line = child.ReadLine(timeout);
    child.Stop();
    std::istringstream words(line);
    std::string word;
    std::vector<double> figures(count);
    words >> word;
    for (double& figure : figures) {
        words >> figure;
    }
    if (word != "RESULT" || !words) {
        throw std::runtime_error(arguments.front() + " failed: " + line);
    }
    return figures;
}

} // namespace quillora::bench
