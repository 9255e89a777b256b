#include "engine/uKeywords.h"

#include "common/uFileUtils.h"
#include "common/uFormEncoding.h"
#include "http/uHTTPContent.h"

#include <algorithm>
#include <cstdint>

namespace quillora {
namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the lower-case needle first stands in the text at or after `from`, letter case ignored.
std::size_t FindIgnoringCase(std::string_view text, std::string_view loweredNeedle, std::size_t from = 0) {
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), loweredNeedle.begin(),
                    loweredNeedle.end(), [](char a, char b) { return LowerAscii(a) == b; });
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

} // namespace

void TKeywordList::SetKeyword(const std::string& name, const std::string& value, bool holdsAccount) {
    const auto found = FPositions.find(name);
    const bool known = found != FPositions.end();
    const std::size_t size = FSize - (known ? FKeywords[found->second].Value.size() : 0) +
                             (known ? 0 : name.size()) + value.size();
    if (size > kMaxKeywordsSize) {
        throw EKeywordError("Setting the keyword %" + name + "% makes the keywords of this upload " +
                            std::to_string(size) + " bytes, more than the limit of " +
                            std::to_string(kMaxKeywordsSize));
    }
    FSize = size;
    if (known) {
        TParsedParam& keyword = FKeywords[found->second];
        keyword.Value = value;
        keyword.HoldsAccount = holdsAccount;
        return;
    }
    FPositions.emplace(name, FKeywords.size());
    FByReference.emplace(AsciiLower(name.substr(0, name.find('%'))), FKeywords.size());
    FKeywords.push_back({name, value, holdsAccount});
}

std::string TKeywordList::GetKeyword(const std::string& name) const {
    const auto found = FPositions.find(name);
    return found == FPositions.end() ? std::string() : FKeywords[found->second].Value;
}

std::vector<bool> TKeywordList::MayBeReferenced(std::string_view text) const {
    std::vector<bool> marks(FKeywords.size());
    for (std::size_t open = text.find('%'); open != std::string_view::npos;) {
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        const auto [first, last] =
            FByReference.equal_range(AsciiLower(std::string(text.substr(open + 1, close - open - 1))));
        for (auto each = first; each != last; ++each) {
            marks[each->second] = true;
        }
        open = close;
    }
    return marks;
}

// Only keywords that the text may refer to cost a pass over it, and no copy of the text is made but
// the one a substitution builds.
template <typename Encode>
TSubstitution TKeywordList::Replace(std::string text, Encode encode) const {
    TSubstitution substitution;
    std::vector<bool> candidates = MayBeReferenced(text);
    for (std::size_t index = 0; index < FKeywords.size(); ++index) {
        if (!candidates[index]) {
            continue;
        }
        const TParsedParam& keyword = FKeywords[index];
        const std::string reference = AsciiLower("%" + keyword.Name + "%");
        std::size_t references = 0;
        for (std::size_t at = 0; (at = FindIgnoringCase(text, reference, at)) != std::string::npos;
             at += reference.size()) {
            ++references;
        }
        if (references == 0) {
            continue;
        }
        const std::string& value = encode(keyword.Value);
        // Counted before anything is built, so that memory stays bounded.
        const std::uint64_t size = text.size() - references * reference.size() +
                                   static_cast<std::uint64_t>(references) * value.size();
        if (size > kMaxSubstitutedText) {
            throw EKeywordError("Substituting the keyword %" + keyword.Name + "% makes a text of " +
                                std::to_string(size) + " bytes, more than the limit of " +
                                std::to_string(kMaxSubstitutedText));
        }
        std::string result;
        result.reserve(static_cast<std::size_t>(size));
        std::size_t from = 0;
        for (std::size_t at; (at = FindIgnoringCase(text, reference, from)) != std::string::npos;
             from = at + reference.size()) {
            result.append(text, from, at - from);
            result += value;
        }
        result.append(text, from);
        text = std::move(result);
        candidates = MayBeReferenced(text);
        substitution.HoldsAccount =
            substitution.HoldsAccount || (keyword.HoldsAccount && !keyword.Value.empty());
    }
    substitution.Text = std::move(text);
    return substitution;
}

TSubstitution TKeywordList::Substitute(const std::string& text) const {
    return Replace(text, [](const std::string& value) -> const std::string& { return value; });
}

TSubstitution TKeywordList::SubstituteEncoded(const std::string& text) const {
    return Replace(text, HTTPEncode);
}

std::optional<std::string> FindPattern(const std::string& pattern, std::string_view page) {
    static const std::string kMarker = "%param%";
    const std::string loweredPattern = AsciiLower(pattern);
    const std::size_t marker = loweredPattern.find(kMarker);
    if (marker == std::string::npos || marker == 0) {
        return std::nullopt;
    }
    const std::string prefix = loweredPattern.substr(0, marker);
    const std::string suffix = loweredPattern.substr(marker + kMarker.size());

    // The value of the last matching line, copied once.
    std::optional<std::string_view> found;
    TLineReader lines(page);
    for (std::string_view line; lines.Next(line);) {
        const std::size_t at = FindIgnoringCase(line, prefix);
        if (at == std::string_view::npos ||
            (!suffix.empty() && FindIgnoringCase(line, suffix) == std::string_view::npos)) {
            continue;
        }
        const std::size_t start = at + prefix.size();
        const std::size_t end =
            suffix.empty() ? std::string_view::npos : FindIgnoringCase(line, suffix, start);
        found = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    if (!found) {
        return std::nullopt;
    }
    return std::string(*found);
}

} // namespace quillora
