#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillora {

// How many letters must be inserted, removed or replaced to make one text the other; ASCII letters
// compare without regard to case.
std::size_t EditDistance(const std::string& a, const std::string& b);

// The names that `given` is most likely a slip of: those a few edits away, or that begin with it,
// nearest first.
std::vector<std::string> NearestNames(const std::string& given, const std::vector<std::string>& names);

// "unknown website "DemoTub" (did you mean "DemoTube"?); known: DemoTube, DemoTube Open". `shown`,
// when given, lists the known names as they are to be read ("Music (2)").
std::string UnknownNameMessage(const std::string& what, const std::string& given,
                               const std::vector<std::string>& names,
                               const std::vector<std::string>& shown = {});

} // namespace quillora
