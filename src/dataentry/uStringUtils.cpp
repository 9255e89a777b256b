/*
 * Splits text into words at any byte of a set, and builds counting, trimming, joining and
 * de-duplication on that split. Only the three counting functions swap an empty set for
 * DefaultWordSeparators; the others use the set as given.
 */
#include "dataentry/uStringUtils.h"

#include <algorithm>
#include <unordered_set>

namespace quillora {

namespace {

std::string_view SetOrDefault(std::string_view set) {
    return set.empty() ? DefaultWordSeparators : set;
}

std::string JoinWords(const TStringArray& words, const std::string& joinText) {
    std::string result;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            result += joinText;
        }
        result += words[i];
    }
    return result;
}

} // namespace

std::string TrimChars(const std::string& text, std::string_view set) {
    const std::size_t first = text.find_first_not_of(set);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(set);
    // With set "-", "--ab-" gives first 2 and last 3, so "ab".
    return text.substr(first, last - first + 1);
}

TStringArray SplitWords(const std::string& text, std::string_view set) {
    TStringArray words;
    // For "a,,b" and set ",": the first word ends at 1, the next starts at 3 and runs to the end.
    // An empty set makes a non-empty text one word.
    std::size_t start = text.find_first_not_of(set);
    while (start != std::string::npos) {
        const std::size_t end = text.find_first_of(set, start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? end : text.find_first_not_of(set, end);
    }
    return words;
}

int GetWordCount(const std::string& text, std::string_view set) {
    return static_cast<int>(SplitWords(text, SetOrDefault(set)).size());
}

int GetMaxWordLength(const std::string& text, std::string_view set) {
    std::size_t longest = 0;
    for (const std::string& word : SplitWords(text, SetOrDefault(set))) {
        longest = std::max(longest, word.size());
    }
    return static_cast<int>(longest);
}

int GetMinWordLength(const std::string& text, std::string_view set) {
    const TStringArray words = SplitWords(text, SetOrDefault(set));
    if (words.empty()) {
        return 0;
    }
    // Starts from a real word so the minimum is never the initial 0.
    std::size_t shortest = words.front().size();
    for (const std::string& word : words) {
        shortest = std::min(shortest, word.size());
    }
    return static_cast<int>(shortest);
}

bool HasNoInvalidChars(const std::string& text, std::string_view set) {
    return text.find_first_of(set) == std::string::npos;
}

std::string RemoveDuplicateWords(const std::string& text, const std::string& separator) {
    TStringArray kept;
    std::unordered_set<std::string> seen;
    // The separator serves as both split set and join text, so a separator of several characters
    // splits at each of them but joins with all of them.
    for (std::string& word : SplitWords(text, separator)) {
        if (seen.insert(word).second) {
            kept.push_back(std::move(word));
        }
    }
    return JoinWords(kept, separator);
}

std::string NormalizeWords(const std::string& text, std::string_view splitSet, const std::string& joinText,
                           bool removeDuplicates) {
    if (IsBlank(text) || splitSet.empty() || joinText.empty()) {
        return {};
    }
    const std::string joined = JoinWords(SplitWords(text, splitSet), joinText);
    // Duplicates are removed after joining, splitting again at joinText's characters: "b a b" with
    // set " " and join ", " becomes "b, a, b", then "b, a".
    return removeDuplicates ? RemoveDuplicateWords(joined, joinText) : joined;
}

} // namespace quillora
