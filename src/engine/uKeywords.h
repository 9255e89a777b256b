#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillora {

// The largest text a substitution may make. Values that refer to each other double a text with every
// keyword, so the limit, not the memory, ends such a substitution.
inline constexpr std::size_t kMaxSubstitutedText = 16u << 20;

// A substitution that would make a text larger than kMaxSubstitutedText; the message names the keyword.
class EKeywordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One keyword of an upload script: its name (compared exactly) and its value (bytes, UTF-8 from items).
struct TParsedParam {
    std::string Name;
    std::string Value;
};

// The keywords of one upload, in the order each name was first set. That order is also the order of
// substitution, so a value may refer to a keyword set after it.
class TKeywordList {
public:
    void SetKeyword(const std::string& name, const std::string& value);
    std::string GetKeyword(const std::string& name) const;

    // Every "%name%" (name in any letter case) replaced by the keyword's value, keyword after keyword
    // over the text produced so far; unknown references stay as they are. EKeywordError when the text
    // would grow beyond kMaxSubstitutedText.
    std::string ReplaceKeywords(const std::string& text) const;
    // The same with each value form-encoded first.
    std::string ReplaceKeywordsEncoded(const std::string& text) const;

    const std::vector<TParsedParam>& Items() const { return FKeywords; }

private:
    template <typename Encode>
    std::string Replace(std::string text, Encode encode) const;

    std::vector<TParsedParam> FKeywords;
};

// Cuts a value out of response lines with a pattern "prefix%PARAM%suffix" (marker, prefix and suffix in
// any letter case). The last matching line wins; an empty prefix matches nothing.
std::optional<std::string> FindPattern(const std::string& pattern, const std::vector<std::string>& lines);

} // namespace quillora
