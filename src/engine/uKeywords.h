#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillora {

// The largest text a substitution may make. Values that refer to each other double a text with every
// keyword, so the limit, not the memory, ends such a substitution.
inline constexpr std::size_t kMaxSubstitutedText = 16u << 20;

// The most the keywords of one upload may hold together, names and values, so that a script copying a
// large value again and again ends instead of filling the memory.
inline constexpr std::size_t kMaxKeywordsSize = 64u << 20;

// The escapes a reference "%NAME:how%" may name, in any letter case: the value as it is, as the inside
// of a JSON string, percent-encoded as a part of an address (RFC 3986), form-encoded, base64, as a
// slug (Slug) and as a JSON array of its comma-separated parts (ListItems).
inline constexpr std::array<std::string_view, 7> kKeywordEscapes = {"text",   "json", "url",     "form",
                                                                    "base64", "slug", "jsonlist"};

// Standard base64 with "=" padding.
std::string Base64Encoded(std::string_view bytes);

// Lower-case letters a-z and digits as they are (A-Z lowered), every other run of bytes one "-", and
// no "-" at either end: "Évening Walk 2" gives "vening-walk-2". Names that sites build from titles.
std::string Slug(std::string_view text);

// The parts of a list such as "city, night,,harbour" split at `separator`, each trimmed of blanks,
// empty parts left out.
std::vector<std::string> ListItems(std::string_view text, std::string_view separator);

// Whether `how` names one of kKeywordEscapes, letter case ignored.
bool IsKeywordEscape(std::string_view how);

// A script that must end before it sends anything more; the message says why and is shown as the
// row's error.
class EScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A substitution that would make a text larger than kMaxSubstitutedText (the message names the
// keyword), or keywords that would hold more than kMaxKeywordsSize.
class EKeywordError : public EScriptError {
public:
    using EScriptError::EScriptError;
};

// One keyword of an upload script: its name (compared exactly) and its value (bytes, UTF-8 from items).
// HoldsAccount marks a value made from the user's account (user name or password).
struct TParsedParam {
    std::string Name;
    std::string Value;
    bool HoldsAccount = false;
};

// A substituted text, and whether a non-empty value that holds the account went into it.
struct TSubstitution {
    std::string Text;
    bool HoldsAccount = false;
};

// The keywords of one upload, in the order each name was first set. That order is also the order of
// substitution, so a value may refer to a keyword set after it.
class TKeywordList {
public:
    // EKeywordError, leaving the keyword as it was, when the keywords would hold more than
    // kMaxKeywordsSize.
    void SetKeyword(const std::string& name, const std::string& value, bool holdsAccount = false);
    std::string GetKeyword(const std::string& name) const;

    // Every "%name%" (name in any letter case) replaced by the keyword's value, and every
    // "%name:how%" by the value escaped as one of kKeywordEscapes names, keyword after keyword over the
    // text produced so far; unknown references and escapes stay as they are, and so does
    // "%name:how%" when a keyword is named "name:how". EKeywordError when the text would grow beyond
    // kMaxSubstitutedText. Only keywords that the text refers to cost a pass over it.
    TSubstitution Substitute(const std::string& text) const;
    // The same with each value form-encoded first where a reference names no escape.
    TSubstitution SubstituteEncoded(const std::string& text) const;
    std::string ReplaceKeywords(const std::string& text) const { return Substitute(text).Text; }
    std::string ReplaceKeywordsEncoded(const std::string& text) const { return SubstituteEncoded(text).Text; }

    const std::vector<TParsedParam>& Items() const { return FKeywords; }

private:
    // One reference to a keyword in a text: where it stands, how long it is, and the escape it asks
    // for (a position in kKeywordEscapes).
    struct TReference {
        std::size_t At = 0;
        std::size_t Length = 0;
        std::size_t Escape = 0;
    };

    // `defaultEscape` applies to references that name none.
    TSubstitution Replace(std::string text, std::size_t defaultEscape) const;
    // The first reference at or after `from` that starts with `loweredOpening` ("%" and a keyword's
    // name in lower case).
    std::optional<TReference> FindReference(std::string_view text, std::string_view loweredOpening,
                                            std::size_t from, std::size_t defaultEscape) const;
    // Which keywords (by position) the text may refer to: those whose name up to its first "%" stands
    // between two neighbouring "%" of the text, alone or before ":" and an escape, letter case ignored.
    std::vector<bool> MayBeReferenced(std::string_view text) const;
    void MarkReferenced(const std::string& loweredName, std::vector<bool>& marks) const;

    std::vector<TParsedParam> FKeywords;
    std::unordered_map<std::string, std::size_t> FPositions; // by exact name
    // Positions by the lower-case name up to its first "%".
    std::unordered_multimap<std::string, std::size_t> FByReference;
    std::size_t FSize = 0; // of all names and values
};

// Cuts a value out of a page's lines (split as SplitLines splits them) with a pattern
// "prefix%PARAM%suffix" (marker, prefix and suffix in any letter case). The last matching line wins;
// an empty prefix matches nothing.
std::optional<std::string> FindPattern(const std::string& pattern, std::string_view page);

} // namespace quillora
