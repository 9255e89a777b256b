/*
 * Evaluates the comparison of a script's "if": exact text, a whole number above or below another,
 * a whole-value ECMAScript match, or, with no comparison, whether the value is not blank.
 * WholeNumber is the one number parser, shared with IsWholeNumber. Pattern is the one pattern
 * compiler, shared with PatternError, so both report a bad pattern with the same message.
 */
#include "engine/uScriptCondition.h"

#include "common/uFileUtils.h"
#include "engine/uKeywords.h"

#include <charconv>
#include <optional>
#include <regex>

namespace quillora {
namespace {

// Blanks around the text are trimmed, and from_chars must then use every remaining character. So "
// 12 " gives 12, while "12px", "1.5", "+3", an empty text and a number beyond long long give
// nullopt.
std::optional<long long> WholeNumber(const std::string& text) {
    const std::string trimmed = TrimBlank(text);
    long long number = 0;
    const char* end = trimmed.data() + trimmed.size();
    const auto [stop, error] = std::from_chars(trimmed.data(), end, number);
    if (trimmed.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

long long NumberToCompare(const std::string& what, const std::string& text) {
    if (const auto number = WholeNumber(text)) {
        return *number;
    }
    throw EScriptError("The upload script compares " + what + " as a number, but it is \"" + text +
                       "\", which is no whole number.");
}

std::regex Pattern(const std::string& pattern) {
    try {
        return std::regex(pattern, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        throw EScriptError("The upload script's pattern \"" + pattern + "\" is no regular expression (" +
                           error.what() + ").");
    }
}

} // namespace

bool ConditionHolds(std::string_view how, const std::string& keyword, const std::string& value,
                    const std::string& operand) {
    if (how == "equals") {
        return value == operand;
    }
    if (how == "above" || how == "below") {
        const long long number = NumberToCompare(keyword, value);
        // The operand is quoted in the message, so the reader sees the literal that failed.
        const long long limit = NumberToCompare("\"" + operand + "\"", operand);
        return how == "above" ? number > limit : number < limit;
    }
    if (how == "matches") {
        const std::regex pattern = Pattern(operand);
        // The pattern is compiled before the length check, so a bad pattern throws even for a long
        // value. A value over kMaxMatchedValue is false without running the match.
        return value.size() <= kMaxMatchedValue && std::regex_match(value, pattern);
    }
    return !IsBlank(value);
}

std::string PatternError(const std::string& pattern) {
    try {
        Pattern(pattern);
        return {};
    } catch (const EScriptError& error) {
        return error.what();
    }
}

bool IsWholeNumber(const std::string& text) {
    return WholeNumber(text).has_value();
}

} // namespace quillora
