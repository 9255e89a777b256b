/*
 * Runs measured sides in child copies of this program and collects their figures. The child calls
 * RunMeasuredSide, which prints one line: RESULT followed by numbers, or ERROR and a message. The
 * parent starts ThisProgram with a mode argument through FiguresOfChild or FiguresOfWholeChild,
 * and ReadFigures parses that line. FiguresOfChild stops the child after the line;
 * FiguresOfWholeChild waits for it to exit.
 */
#include "ChildFigures.h"

#include "BenchSupport.h"
#include "ChildProcess.h"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace quillora::bench {

int RunMeasuredSide(const std::function<std::vector<double>()>& measure) {
    try {
        const std::vector<double> figures = measure();
        std::printf("RESULT");
        for (const double figure : figures) {
            std::printf(" %.6f", figure);
        }
        std::printf("\n");
        // The flush is needed because the parent is waiting for this line through the child's
        // standard output.
        std::fflush(stdout);
        return 0;
    } catch (const std::exception& error) {
        std::printf("ERROR %s\n", error.what());
        std::fflush(stdout);
        return 1;
    }
}

void PrintMedian(const char* what, const std::vector<double>& values, const char* unit, int decimals) {
    std::printf("  %-52s %9.*f %-7s (%.*f .. %.*f)\n", what, decimals, Median(values), unit, decimals,
                Minimum(values), decimals, Maximum(values));
}

namespace {

std::vector<double> ReadFigures(test::TChildProcess& child, const std::vector<std::string>& arguments,
                                std::size_t count, std::chrono::milliseconds timeout) {
    const std::string line = child.ReadLine(timeout);
    std::istringstream words(line);
    std::string word;
    std::vector<double> figures(count);
    // Too few numbers make an extraction fail and put the stream in a failed state, so the check
    // below catches it; extra numbers are ignored. With count 3, "RESULT 1.5 2.0" throws, and so
    // does "ERROR ...", because the first word differs.
    words >> word;
    for (double& figure : figures) {
        words >> figure;
    }
    if (word != "RESULT" || !words) {
        // The child is stopped before throwing so that it does not keep running after a bad line.
        child.Stop();
        throw std::runtime_error(arguments.front() + " failed: " + line);
    }
    return figures;
}

std::string ThisProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

} // namespace

std::vector<double> FiguresOfChild(const std::vector<std::string>& arguments, std::size_t count,
                                   std::chrono::milliseconds timeout) {
    test::TChildProcess child(ThisProgram(), arguments);
    std::vector<double> figures = ReadFigures(child, arguments, count, timeout);
    // The child is stopped as soon as its figures arrive; its own shutdown is not waited for.
    child.Stop();
    return figures;
}

TWholeChild FiguresOfWholeChild(const std::vector<std::string>& arguments, std::size_t count,
                                std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    test::TChildProcess child(ThisProgram(), arguments);
    TWholeChild result;
    result.Figures = ReadFigures(child, arguments, count, timeout);
    // Measured before the wait, so shutdown is left out of this time but counted in
    // ProcessorSeconds.
    result.SecondsToFigures = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (const int exitCode = child.Wait(timeout); exitCode != 0) {
        throw std::runtime_error(arguments.front() + " ended with exit code " + std::to_string(exitCode));
    }
    result.ProcessorSeconds = ProcessorSeconds(child.Usage());
    return result;
}

} // namespace quillora::bench
