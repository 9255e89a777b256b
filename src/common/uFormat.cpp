/*
 * Small text helpers: filling message templates, strict integer parsing, and readable forms of
 * durations and byte counts.
 */
#include "common/uFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace quillora {

std::string FormatText(const std::string& pattern, const std::vector<std::string>& arguments) {
    std::string result;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // '\0' stands in past the end, so a trailing lone "%" is copied unchanged.
        const char following = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c == '%' && following == '%') {
            result += '%';
            ++i;
        } else if (c == '%' && (following == 's' || following == 'd') && next < arguments.size()) {
            result += arguments[next++];
            ++i;
        } else {
            result += c;
        }
    }
    return result;
}

std::optional<int> ParseWholeNumber(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars takes no leading "+" and no spaces. "12a" fails on stop != end, and a value too
    // large for an int fails on the error code.
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::string ClockText(double seconds) {
    // Beyond 99 hours the figure says nothing more.
    const auto whole = static_cast<long long>(std::llround(std::clamp(seconds, 0.0, 99 * 3600.0)));
    char text[32];
    if (whole >= 3600) {
        // 3725 seconds gives 1, 2 and 5, so "1:02:05".
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

std::string ByteCountText(std::int64_t bytes) {
    const double value = static_cast<double>(bytes);
    char text[32];
    // Below 1 MiB the count is shown in whole KiB: 70000 / 1024 = 68.36, so "68 KiB".
    if (bytes < 1048576) {
        std::snprintf(text, sizeof text, "%.0f KiB", value / 1024.0);
    } else if (bytes < 1073741824) {
        std::snprintf(text, sizeof text, "%.1f MiB", value / 1048576.0);
    } else {
        std::snprintf(text, sizeof text, "%.2f GiB", value / 1073741824.0);
    }
    return text;
}

} // namespace quillora
