#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillora {

// Fills a text template whose %s and %d placeholders the caller fixes: each placeholder takes the next
// argument, already written as text; "%%" gives "%". A placeholder without an argument, and any other
// "%" sequence, stays as it is, so a badly translated template never reads past its arguments.
std::string FormatText(const std::string& pattern, const std::vector<std::string>& arguments);

// A whole decimal number (an optional minus sign and digits, nothing else) that fits an int.
std::optional<int> ParseWholeNumber(const std::string& text);

} // namespace quillora
