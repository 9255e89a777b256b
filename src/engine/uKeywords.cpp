/*
 * Keeps an upload's keywords and substitutes their values into texts, optionally escaped. A
 * reference is "%name%" or "%name:escape%", with the name matched regardless of ASCII case; escape
 * names are positions in kKeywordEscapes, worked out at compile time. SetKeyword fills the list
 * while keeping its total size under a limit. Replace, behind Substitute and SubstituteEncoded,
 * uses MayBeReferenced to pick candidate keywords, FindReference to locate their references and
 * Escaped to encode the values. The encoders the escapes use and FindPattern, which pulls a value
 * out of a page by a "%param%" pattern, sit alongside.
 */
#include "engine/uKeywords.h"

#include "common/uFileUtils.h"
#include "common/uFormEncoding.h"
#include "engine/uJsonAnswer.h"
#include "http/uHTTPContent.h"

#include <algorithm>
#include <cstdint>

namespace quillora {
namespace {

// Only A–Z change; every other byte, non-ASCII ones included, stays as it is.
char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where the lower-case needle first stands in the text at or after `from`, letter case ignored.
std::size_t FindIgnoringCase(std::string_view text, std::string_view loweredNeedle, std::size_t from = 0) {
    // Only the text side is lowered, so the needle must already be lower case, and from must not
    // exceed the text's size.
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), loweredNeedle.begin(),
                    loweredNeedle.end(), [](char a, char b) { return LowerAscii(a) == b; });
    return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

// Gives kKeywordEscapes.size() for an absent name. Being constexpr, it also supplies the case
// labels in Escaped.
constexpr std::size_t EscapePosition(std::string_view name) {
    return static_cast<std::size_t>(std::find(kKeywordEscapes.begin(), kKeywordEscapes.end(), name) -
                                    kKeywordEscapes.begin());
}

constexpr std::size_t kTextEscape = EscapePosition("text");
constexpr std::size_t kFormEscape = EscapePosition("form");
// The longest escape name bounds how far past a colon FindReference looks for the closing "%".
constexpr std::size_t kLongestEscape =
    std::max_element(kKeywordEscapes.begin(), kKeywordEscapes.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

// The position in kKeywordEscapes of the escape named `how`, letter case ignored.
std::optional<std::size_t> FindEscape(std::string_view how) {
    const std::size_t position = EscapePosition(AsciiLower(std::string(how)));
    return position < kKeywordEscapes.size() ? std::optional(position) : std::nullopt;
}

// A part of an address: RFC 3986's unreserved characters stay, every other byte becomes "%XX".
std::string PercentEncoded(std::string_view text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Each byte takes at most three output bytes, so "a b/é" becomes "a%20b%2F%C3%A9".
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            std::string_view("-._~").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        }
    }
    return out;
}

// The comma-separated parts of the value as a JSON array of strings.
std::string JsonList(const std::string& value) {
    // Items come from ListItems, which skips empty ones, so "a,,b" gives ["a","b"] and an empty
    // value gives []. Each item is escaped with JsonEscape.
    std::string out = "[";
    for (const std::string& item : ListItems(value, ",")) {
        out += (out.size() > 1 ? ",\"" : "\"") + JsonEscape(item) + "\"";
    }
    return out + "]";
}

std::string Escaped(std::size_t escape, const std::string& value) {
    // The text escape and any unknown position return the value unchanged.
    switch (escape) {
    case EscapePosition("json"):
        return JsonEscape(value);
    case EscapePosition("url"):
        return PercentEncoded(value);
    case EscapePosition("form"):
        return HTTPEncode(value);
    case EscapePosition("base64"):
        return Base64Encoded(value);
    case EscapePosition("slug"):
        return Slug(value);
    case EscapePosition("jsonlist"):
        return JsonList(value);
    default:
        return value;
    }
}

} // namespace

std::string Base64Encoded(std::string_view bytes) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Every started group of three bytes yields four characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            // Missing bytes of a short last group count as zero. The group gives count+1
            // characters and "=" pads the rest, so "M" becomes "TQ==".
            group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            out += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
        }
    }
    return out;
}

std::string Slug(std::string_view text) {
    std::string out;
    // A run of bytes other than ASCII letters and digits, non-ASCII ones included, becomes one
    // "-", and only between kept characters: "  Hello, World! " gives "hello-world", and "Café"
    // gives "caf".
    bool breakPending = false;
    for (const char c : text) {
        const char lowered = LowerAscii(c);
        if ((lowered >= 'a' && lowered <= 'z') || (lowered >= '0' && lowered <= '9')) {
            if (breakPending && !out.empty()) {
                out += '-';
            }
            out += lowered;
            breakPending = false;
        } else {
            breakPending = true;
        }
    }
    return out;
}

std::vector<std::string> ListItems(std::string_view text, std::string_view separator) {
    std::vector<std::string> items;
    std::size_t from = 0;
    // An empty separator makes the whole text one item. Items pass through TrimBlank and empty
    // ones are skipped, so "a;;b;" split at ";" gives a and b. The loop ends at the break after
    // the last piece.
    while (from <= text.size()) {
        const std::size_t end = separator.empty() ? std::string_view::npos : text.find(separator, from);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (std::string item = TrimBlank(std::string(text.substr(from, stop - from))); !item.empty()) {
            items.push_back(std::move(item));
        }
        if (end == std::string_view::npos) {
            break;
        }
        from = end + separator.size();
    }
    return items;
}

bool IsKeywordEscape(std::string_view how) {
    return FindEscape(how).has_value();
}

void TKeywordList::SetKeyword(const std::string& name, const std::string& value, bool holdsAccount) {
    // FSize counts each name once plus its current value. Replacing a 3-byte value with 4 bytes
    // adds 1; a new 5-byte name with a 3-byte value adds 8. The limit is checked before anything
    // changes, so a refused keyword leaves the list as it was.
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
    // Indexed by the lower-cased name up to its first "%", which is the part MayBeReferenced can
    // see between two percent signs; names that differ only in case are found under the same key.
    FByReference.emplace(AsciiLower(name.substr(0, name.find('%'))), FKeywords.size());
    FKeywords.push_back({name, value, holdsAccount});
}

std::string TKeywordList::GetKeyword(const std::string& name) const {
    // The lookup is exact, case included; an unknown name gives an empty string, the same as a
    // keyword set to empty.
    const auto found = FPositions.find(name);
    return found == FPositions.end() ? std::string() : FKeywords[found->second].Value;
}

void TKeywordList::MarkReferenced(const std::string& loweredName, std::vector<bool>& marks) const {
    const auto [first, last] = FByReference.equal_range(loweredName);
    for (auto each = first; each != last; ++each) {
        marks[each->second] = true;
    }
}

std::vector<bool> TKeywordList::MayBeReferenced(std::string_view text) const {
    // An over-estimate: a mark means the text might hold a reference, and FindReference decides.
    // Each "%" that closes one span also opens the next, so in "100% %title%" the span "title" is
    // still seen.
    std::vector<bool> marks(FKeywords.size());
    for (std::size_t open = text.find('%'); open != std::string_view::npos;) {
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string between = AsciiLower(std::string(text.substr(open + 1, close - open - 1)));
        MarkReferenced(between, marks);
        // For "name:escape", the part before the last colon is marked too, but only when the
        // escape is known.
        const std::size_t colon = between.rfind(':');
        if (colon != std::string::npos && FindEscape(std::string_view(between).substr(colon + 1))) {
            MarkReferenced(between.substr(0, colon), marks);
        }
        open = close;
    }
    return marks;
}

std::optional<TKeywordList::TReference> TKeywordList::FindReference(std::string_view text,
                                                                    std::string_view loweredOpening,
                                                                    std::size_t from,
                                                                    std::size_t defaultEscape) const {
    // Each hit of "%name" is judged by the byte after it: "%" makes a plain reference with the
    // default escape, and ":" may make one with an escape. Anything else, as with "%titles%" for
    // title, moves on by one byte.
    for (std::size_t at = from; (at = FindIgnoringCase(text, loweredOpening, at)) != std::string_view::npos;
         ++at) {
        const std::size_t after = at + loweredOpening.size();
        if (after < text.size() && text[after] == '%') {
            return TReference{at, loweredOpening.size() + 1, defaultEscape};
        }
        if (after >= text.size() || text[after] != ':') {
            continue;
        }
        // For title in "%Title:url%": at is 0, after 6, close 3 within "url%", whole is
        // "Title:url", and the length is 11, the whole reference. An unknown escape name makes the
        // hit no reference.
        const std::size_t close = text.substr(after + 1, kLongestEscape + 1).find('%');
        if (close == std::string_view::npos) {
            continue;
        }
        const std::optional<std::size_t> escape = FindEscape(text.substr(after + 1, close));
        // A keyword named with the colon keeps its references.
        const std::string_view whole = text.substr(at + 1, after + close - at);
        if (escape && FByReference.count(AsciiLower(std::string(whole))) == 0) {
            return TReference{at, after + close + 2 - at, *escape};
        }
    }
    return std::nullopt;
}

// Only keywords that the text may refer to cost a pass over it, and no copy of the text is made but
// the one a substitution builds.
TSubstitution TKeywordList::Replace(std::string text, std::size_t defaultEscape) const {
    // Keywords are handled in list order and each one rescans the latest result. A value holding
    // "%later%" is therefore substituted by a later keyword, while a reference to an earlier
    // keyword stays as it is.
    TSubstitution substitution;
    std::vector<bool> candidates = MayBeReferenced(text);
    for (std::size_t index = 0; index < FKeywords.size(); ++index) {
        if (!candidates[index]) {
            continue;
        }
        const TParsedParam& keyword = FKeywords[index];
        const std::string opening = AsciiLower("%" + keyword.Name);
        // Each escape the text asks for is made once; the value as it is needs no copy.
        std::array<std::optional<std::string>, kKeywordEscapes.size()> escaped;
        const auto value = [&](std::size_t escape) -> const std::string& {
            if (escape == kTextEscape) {
                return keyword.Value;
            }
            if (!escaped[escape]) {
                escaped[escape] = Escaped(escape, keyword.Value);
            }
            return *escaped[escape];
        };
        // Counted before anything is built, so that memory stays bounded.
        std::uint64_t size = text.size();
        bool referenced = false;
        for (auto reference = FindReference(text, opening, 0, defaultEscape); reference;
             reference = FindReference(text, opening, reference->At + reference->Length, defaultEscape)) {
            referenced = true;
            size = size - reference->Length + value(reference->Escape).size();
        }
        // A candidate without an actual reference is skipped without copying the text.
        if (!referenced) {
            continue;
        }
        // The full size is checked before result is reserved. On a throw, the caller's text is
        // untouched, since Replace works on its own copy.
        if (size > kMaxSubstitutedText) {
            throw EKeywordError("Substituting the keyword %" + keyword.Name + "% makes a text of " +
                                std::to_string(size) + " bytes, more than the limit of " +
                                std::to_string(kMaxSubstitutedText));
        }
        std::string result;
        result.reserve(static_cast<std::size_t>(size));
        std::size_t from = 0;
        // This scan finds the same references as the counting one, since both start at 0 and
        // resume after each reference.
        for (auto reference = FindReference(text, opening, 0, defaultEscape); reference;
             reference = FindReference(text, opening, from, defaultEscape)) {
            result.append(text, from, reference->At - from);
            result += value(reference->Escape);
            from = reference->At + reference->Length;
        }
        result.append(text, from);
        text = std::move(result);
        // Values just inserted may refer to keywords still ahead, so the candidates are worked out
        // again.
        candidates = MayBeReferenced(text);
        // Set once any substituted keyword that holds account data has a non-empty value.
        substitution.HoldsAccount =
            substitution.HoldsAccount || (keyword.HoldsAccount && !keyword.Value.empty());
    }
    substitution.Text = std::move(text);
    return substitution;
}

TSubstitution TKeywordList::Substitute(const std::string& text) const {
    // Values go in as they are, unless a reference names an escape.
    return Replace(text, kTextEscape);
}

TSubstitution TKeywordList::SubstituteEncoded(const std::string& text) const {
    // References without an escape are form-encoded with HTTPEncode.
    return Replace(text, kFormEscape);
}

std::optional<std::string> FindPattern(const std::string& pattern, std::string_view page) {
    static const std::string kMarker = "%param%";
    const std::string loweredPattern = AsciiLower(pattern);
    const std::size_t marker = loweredPattern.find(kMarker);
    // The marker is found regardless of case. A pattern without it, or one starting with it, gives
    // nothing, because the value is located by the text before the marker.
    if (marker == std::string::npos || marker == 0) {
        return std::nullopt;
    }
    const std::string prefix = loweredPattern.substr(0, marker);
    const std::string suffix = loweredPattern.substr(marker + kMarker.size());

    // The value of the last matching line, copied once.
    std::optional<std::string_view> found;
    TLineReader lines(page);
    for (std::string_view line; lines.Next(line);) {
        // Every line holding the prefix, and the suffix anywhere in it, yields a value, and a
        // later such line replaces an earlier one. The value runs from just after the prefix to
        // the next suffix, or to the line's end when the suffix is empty.
        const std::size_t at = FindIgnoringCase(line, prefix);
        if (at == std::string_view::npos ||
            (!suffix.empty() && FindIgnoringCase(line, suffix) == std::string_view::npos)) {
            continue;
        }
        const std::size_t start = at + prefix.size();
        const std::size_t end =
            suffix.empty() ? std::string_view::npos : FindIgnoringCase(line, suffix, start);
        // For the pattern id="%param%" and the line <input id="42">, the prefix is id=" and the
        // suffix is ", giving 42. A line with id="" gives an empty value, which still counts as a
        // result.
        found = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
    if (!found) {
        return std::nullopt;
    }
    // found views into page, so the one copy is made here.
    return std::string(*found);
}

} // namespace quillora
