#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillora {

// The comparisons an "if" may make of a keyword's value; without one it asks whether the value is
// not blank.
inline constexpr std::array<std::string_view, 4> kComparisons = {"equals", "above", "below", "matches"};

// Values longer than this never match a pattern: the regular expressions of the standard library
// recurse once per character.
inline constexpr std::size_t kMaxMatchedValue = 4096;

// Whether the value of the keyword `keyword` meets the comparison `how` (one of kComparisons, or empty)
// with `operand`: the same text, a whole number above or below, or the whole value matching an
// ECMAScript pattern. Throws EScriptError when a number comparison meets something that is no whole
// number, or the pattern is no regular expression.
bool ConditionHolds(std::string_view how, const std::string& keyword, const std::string& value,
                    const std::string& operand);

// Why `pattern` is no regular expression; empty when it is one.
std::string PatternError(const std::string& pattern);

// Whether the text, blanks around it ignored, is a whole number such as "-12" or "4096".
bool IsWholeNumber(const std::string& text);

} // namespace quillora
