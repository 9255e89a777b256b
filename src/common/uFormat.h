#pragma once

#include <cstdint>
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

// A length of time as a clock shows it: "0:07", "12:34", "1:02:03"; beyond 99 hours, 99:00:00.
std::string ClockText(double seconds);

// "68 KiB", "12.3 MiB", "1.50 GiB".
std::string ByteCountText(std::int64_t bytes);

} // namespace quillora
