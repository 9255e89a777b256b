#pragma once

#include "common/uFileUtils.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Word utilities for the checks and the keyword clean-up of a website's form. Every text is 8-bit
// (UTF-8); lengths count bytes, and a character set is a string whose bytes are its members.

using TStringArray = std::vector<std::string>;

// Space - & ' " , * ? . ( ) = + ^ % # @ ! ` ~ : ; / \ CR LF
inline constexpr std::string_view DefaultWordSeparators = " -&'\",*?.()=+^%#@!`~:;/\\\r\n";

// The text without its leading and trailing characters that belong to the set.
std::string TrimChars(const std::string& text, std::string_view set);

// The maximal runs of characters outside the set, in order; empty words never appear.
TStringArray SplitWords(const std::string& text, std::string_view set);

// For these three an empty set means DefaultWordSeparators; no word gives 0 lengths.
int GetWordCount(const std::string& text, std::string_view set);
int GetMaxWordLength(const std::string& text, std::string_view set);
int GetMinWordLength(const std::string& text, std::string_view set);

// False when any character of the set occurs in the text; true for an empty set.
bool HasNoInvalidChars(const std::string& text, std::string_view set);

// The words (split at any character of `separator`), each kept at its first occurrence only (exact
// byte comparison), joined with `separator` between them.
std::string RemoveDuplicateWords(const std::string& text, const std::string& separator);

// The words of the text split at the characters of `splitSet`, joined with `joinText` between them,
// repeated words dropped when asked. Empty when the text is blank, the set is empty or the join text
// is empty.
std::string NormalizeWords(const std::string& text, std::string_view splitSet, const std::string& joinText,
                           bool removeDuplicates);

} // namespace quillora
