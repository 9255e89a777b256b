/*
 * Suggests known names close to a mistyped one, ignoring ASCII letter case, and builds the error
 * message for it. NearestNames measures each name by EditDistance and also keeps names the given
 * text begins. UnknownNameMessage quotes the suggestions and lists the known names.
 */
#include "common/uNearestNames.h"

#include <algorithm>
#include <numeric>

namespace quillora {

namespace {

char FoldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWith(const std::string& text, const std::string& start) {
    // An empty start counts as no match, so an empty given name does not draw every name in as a
    // prefix match.
    return !start.empty() && start.size() <= text.size() &&
           std::equal(start.begin(), start.end(), text.begin(),
                      [](char a, char b) { return FoldCase(a) == FoldCase(b); });
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string Joined(const std::vector<std::string>& names, const std::string& separator,
                   std::string (*decorate)(const std::string&)) {
    std::string joined;
    for (const auto& name : names) {
        joined += (joined.empty() ? "" : separator) + decorate(name);
    }
    return joined;
}

std::string Plain(const std::string& text) {
    return text;
}

} // namespace

// One-row Levenshtein distance. `diagonal` carries the previous row's value at j-1 before it is
// overwritten. "cat" and "cart" are one insertion apart, distance 1.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t replace = diagonal + (FoldCase(a[i - 1]) == FoldCase(b[j - 1]) ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, replace});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> NearestNames(const std::string& given, const std::vector<std::string>& names) {
    // A slip is a few letters; a third of a short word would be a different word.
    const std::size_t allowed = std::max<std::size_t>(1, given.size() / 3);
    std::vector<std::pair<std::size_t, std::string>> near;
    for (const auto& name : names) {
        const std::size_t distance = EditDistance(given, name);
        // A name that the given text begins is kept whatever its distance, so "vid" still suggests
        // "video".
        if (distance <= allowed || StartsWith(name, given)) {
            near.emplace_back(distance, name);
        }
    }
    // Stable, so names at equal distance keep the order of `names`.
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> nearest;
    for (auto& [distance, name] : near) {
        nearest.push_back(std::move(name));
    }
    return nearest;
}

std::string UnknownNameMessage(const std::string& what, const std::string& given,
                               const std::vector<std::string>& names, const std::vector<std::string>& shown) {
    std::string message = "unknown " + what + " " + Quoted(given);
    const auto nearest = NearestNames(given, names);
    if (!nearest.empty()) {
        message += " (did you mean " + Joined(nearest, " or ", Quoted) + "?)";
    }
    // `shown` lets the message list a subset while suggestions are still drawn from every name. An
    // example message: unknown option "fomat" (did you mean "format"?); known: format, quality.
    const auto& listed = shown.empty() ? names : shown;
    return message + "; known: " + (listed.empty() ? std::string("none") : Joined(listed, ", ", Plain));
}

} // namespace quillora
