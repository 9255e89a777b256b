#include "engine/uKeywords.h"

#include "common/uFileUtils.h"
#include "common/uFormEncoding.h"

#include <cstdint>

namespace quillora {

void TKeywordList::SetKeyword(const std::string& name, const std::string& value) {
    for (auto& keyword : FKeywords) {
        if (keyword.Name == name) {
            keyword.Value = value;
            return;
        }
    }
    FKeywords.push_back({name, value});
}

std::string TKeywordList::GetKeyword(const std::string& name) const {
    for (const auto& keyword : FKeywords) {
        if (keyword.Name == name) {
            return keyword.Value;
        }
    }
    return {};
}

template <typename Encode>
std::string TKeywordList::Replace(std::string text, Encode encode) const {
    for (const auto& keyword : FKeywords) {
        const std::string reference = AsciiLower("%" + keyword.Name + "%");
        const std::string value = encode(keyword.Value);
        std::string lowered = AsciiLower(text);
        std::size_t references = 0;
        for (std::size_t at = 0; (at = lowered.find(reference, at)) != std::string::npos;
             at += reference.size()) {
            ++references;
        }
        if (references == 0) {
            continue;
        }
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
        for (std::size_t at; (at = lowered.find(reference, from)) != std::string::npos;
             from = at + reference.size()) {
            result.append(text, from, at - from);
            result += value;
        }
        result.append(text, from);
        text = std::move(result);
    }
    return text;
}

std::string TKeywordList::ReplaceKeywords(const std::string& text) const {
    return Replace(text, [](const std::string& value) { return value; });
}

std::string TKeywordList::ReplaceKeywordsEncoded(const std::string& text) const {
    return Replace(text, HTTPEncode);
}

std::optional<std::string> FindPattern(const std::string& pattern, const std::vector<std::string>& lines) {
    static const std::string kMarker = "%param%";
    const std::string loweredPattern = AsciiLower(pattern);
    const std::size_t marker = loweredPattern.find(kMarker);
    if (marker == std::string::npos || marker == 0) {
        return std::nullopt;
    }
    const std::string prefix = loweredPattern.substr(0, marker);
    const std::string suffix = loweredPattern.substr(marker + kMarker.size());

    std::optional<std::string> found;
    for (const auto& line : lines) {
        const std::string lowered = AsciiLower(line);
        const std::size_t at = lowered.find(prefix);
        if (at == std::string::npos || (!suffix.empty() && lowered.find(suffix) == std::string::npos)) {
            continue;
        }
        const std::size_t start = at + prefix.size();
        const std::size_t end = suffix.empty() ? std::string::npos : lowered.find(suffix, start);
        found = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return found;
}

} // namespace quillora
