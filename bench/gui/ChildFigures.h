#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillora::bench {

// A measured side runs in a fresh process, this program started again with a mode argument, so that its
// memory and caches start as a program's do. It prints the figures `measure` returns on one line, or
// what went wrong; returns the process's exit code.
int RunMeasuredSide(const std::function<std::vector<double>()>& measure);

// One line of a benchmark's report: the median of `values` and their range, with `decimals` places.
void PrintMedian(const char* what, const std::vector<double>& values, const char* unit, int decimals = 1);

// Starts this program with `arguments` and returns the `count` figures it printed; throws with the
// process's message when it failed or printed something else.
std::vector<double> FiguresOfChild(const std::vector<std::string>& arguments, std::size_t count,
                                   std::chrono::milliseconds timeout);

struct TWholeChild {
    std::vector<double> Figures;
    double SecondsToFigures = 0; // from starting the process until its figures came
    double ProcessorSeconds = 0; // user and system, from exec to exit
};

// As FiguresOfChild, but lets the process end by itself and adds the time it took to print its figures
// and its whole processor time, start-up and shutdown included.
TWholeChild FiguresOfWholeChild(const std::vector<std::string>& arguments, std::size_t count,
                                std::chrono::milliseconds timeout);

} // namespace quillora::bench
