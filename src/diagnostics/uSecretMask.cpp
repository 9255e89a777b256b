/*
 * Masks secrets in a log line even when they appear encoded. MaskSecrets walks the text once: at
 * the start of each run of base64 or hexadecimal characters it decodes the run several ways and
 * masks the whole run when a decoding holds a secret; failing that, MatchAt tries every way of
 * reading the text from the current place, byte by byte or as percent, HTML or JSON escapes
 * gathered by FormsAt, and the longest stretch that decodes to a secret is masked. Any other byte
 * is copied as it is.
 */
#include "diagnostics/uSecretMask.h"

#include "common/uFileUtils.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quillora {
namespace {

// One way of reading the text at a place: the bytes it stands for and how many characters it takes.
struct TDecoded {
    std::string Bytes;
    // Counted in characters of the text: 3 for "%41", 12 for a JSON surrogate pair.
    std::size_t Length = 0;
};

// Standard UTF-8 encoding; 0xE9 gives 0xC3 0xA9.
std::string Utf8Of(std::uint32_t codePoint) {
    std::string out;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return out;
}

// The value of `count` hexadecimal digits at `at`, or -1.
long HexAt(std::string_view text, std::size_t at, std::size_t count) {
    // The bounds test comes first, so "%4" at the end of the text gives -1 without reading past
    // it.
    if (at + count > text.size()) {
        return -1;
    }
    long value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int digit = HexDigitValue(text[at + i]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// "%XX" and "%25XX" (a value encoded twice), and "+" or "%2B" for a blank of a form value.
void AddPercentForms(std::string_view text, std::size_t at, std::vector<TDecoded>& forms) {
    if (text[at] == '+') {
        // Added beside the plain '+' that FormsAt always offers, so both readings are tried.
        forms.push_back({" ", 1});
    }
    const long byte = text[at] == '%' ? HexAt(text, at + 1, 2) : -1;
    if (byte < 0) {
        return;
    }
    forms.push_back({std::string(1, static_cast<char>(byte)), 3});
    if (byte == '+') {
        forms.push_back({" ", 3});
    }
    if (byte == '%') {
        // "%2541" gives "%" over three characters and "A" over five.
        if (const long inner = HexAt(text, at + 3, 2); inner >= 0) {
            forms.push_back({std::string(1, static_cast<char>(inner)), 5});
        }
    }
}

// "&#233;", "&#xE9;" and the entities a page escapes text with.
void AddHtmlForms(std::string_view text, std::size_t at, std::vector<TDecoded>& forms) {
    static const std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    const std::size_t end = text.find(';', at);
    // Only the first ';' after the place counts, and it must lie within ten characters of the '&'.
    if (text[at] != '&' || end == std::string_view::npos || end - at > 10) {
        return;
    }
    const std::string_view name = text.substr(at + 1, end - at - 1);
    // The '&' and ';' are included: "&amp;" is 5.
    const std::size_t length = end - at + 1;
    for (const auto& [entity, character] : kNamed) {
        if (name == entity) {
            forms.push_back({std::string(1, character), length});
        }
    }
    if (name.size() < 2 || name[0] != '#') {
        return;
    }
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t codePoint = 0;
    for (const char c : digits) {
        const int digit = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        // Tested before each step, so the value stops growing once it passes 0x10FFFF and the
        // multiplication cannot overflow 32 bits.
        if (digit < 0 || codePoint > 0x10FFFF) {
            return;
        }
        codePoint = codePoint * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    }
    // "&#;" and "&#x;" have no digits and give no reading.
    if (!digits.empty() && codePoint <= 0x10FFFF) {
        forms.push_back({Utf8Of(codePoint), length});
    }
}

// The escapes of a JSON string: "\"", "\n", "\u00e9", and a surrogate pair for the letters beyond.
void AddJsonForms(std::string_view text, std::size_t at, std::vector<TDecoded>& forms) {
    static const std::pair<char, char> kEscapes[] = {{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
                                                     {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'}};
    if (text[at] != '\\' || at + 1 >= text.size()) {
        return;
    }
    for (const auto& [letter, character] : kEscapes) {
        if (text[at + 1] == letter) {
            forms.push_back({std::string(1, character), 2});
        }
    }
    const long unit = text[at + 1] == 'u' ? HexAt(text, at + 2, 4) : -1;
    if (unit < 0) {
        return;
    }
    if (unit >= 0xD800 && unit < 0xDC00 && text.substr(at + 6, 2) == "\\u") {
        const long low = HexAt(text, at + 8, 4);
        if (low >= 0xDC00 && low < 0xE000) {
            const auto codePoint =
                static_cast<std::uint32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            forms.push_back({Utf8Of(codePoint), 12});
        }
        return;
    }
    forms.push_back({Utf8Of(static_cast<std::uint32_t>(unit)), 6});
}

bool MayStartAnEncoding(char c) {
    return c == '%' || c == '+' || c == '&' || c == '\\';
}

std::vector<TDecoded> FormsAt(std::string_view text, std::size_t at) {
    // The plain byte is always the first reading, so any byte can match itself.
    std::vector<TDecoded> forms{{std::string(1, text[at]), 1}};
    if (MayStartAnEncoding(text[at])) {
        AddPercentForms(text, at, forms);
        AddHtmlForms(text, at, forms);
        AddJsonForms(text, at, forms);
    }
    return forms;
}

// The length of the longest text at `at` that decodes to the secret, piece by piece; 0 when none does.
std::size_t MatchAt(std::string_view text, std::size_t at, std::string_view secret) {
    // A place that starts no encoding and differs from the secret's first byte cannot begin a
    // match.
    if (!MayStartAnEncoding(text[at]) && text[at] != secret.front()) {
        return 0;
    }
    // A breadth-first search: each round extends every state by one reading whose bytes continue
    // the secret.
    std::vector<std::pair<std::size_t, std::size_t>> states{{at, 0}}; // place in the text, bytes matched
    std::size_t longest = 0;
    while (!states.empty()) {
        std::vector<std::pair<std::size_t, std::size_t>> next;
        for (const auto& [place, matched] : states) {
            // A complete state is recorded and not extended, so the result is the longest complete
            // reading: for secret "a b", "a%20b" gives 5.
            if (matched == secret.size()) {
                longest = std::max(longest, place - at);
                continue;
            }
            if (place >= text.size()) {
                continue;
            }
            for (const TDecoded& form : FormsAt(text, place)) {
                if (secret.substr(matched).starts_with(form.Bytes)) {
                    next.emplace_back(place + form.Length, matched + form.Bytes.size());
                }
            }
        }
        // Readings that reach the same place with the same count are merged. Every reading yields
        // at least one byte, so matched grows each round and the loop ends within the secret's
        // length in rounds.
        std::sort(next.begin(), next.end());
        next.erase(std::unique(next.begin(), next.end()), next.end());
        states = std::move(next);
    }
    return longest;
}

bool HoldsSecret(std::string_view bytes, std::string_view secret) {
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (MatchAt(bytes, at, secret) > 0) {
            return true;
        }
    }
    return false;
}

bool IsRunCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '-' || c == '_';
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    // Only run characters reach here, so 63 stands for '/' or '_'.
    return c == '+' || c == '-' ? 62 : 63; // both alphabets
}

std::string DecodeBase64(std::string_view run) {
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : run) {
        // Six bits per character, a byte out whenever eight are held: "QQ" gives 16, then 1040
        // with 12 bits, and (1040 >> 4) & 0xFF is 65, "A"; bits short of a byte at the end are
        // dropped.
        bits = (bits << 6) | static_cast<std::uint32_t>(Base64Value(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

std::string DecodeHex(std::string_view run) {
    std::string bytes;
    // An odd last digit is ignored; any pair that is not hexadecimal empties the whole decoding.
    for (std::size_t at = 0; at + 1 < run.size(); at += 2) {
        const long byte = HexAt(run, at, 2);
        if (byte < 0) {
            return {};
        }
        bytes += static_cast<char>(byte);
    }
    return bytes;
}

// The run's possible decodings: base64 from each of the four places a value may start in its group of
// four, and hexadecimal from either half of a pair.
std::vector<std::string> RunDecodings(std::string_view run) {
    while (!run.empty() && run.back() == '=') {
        run.remove_suffix(1);
    }
    std::vector<std::string> decodings;
    for (std::size_t skip = 0; skip < 4 && skip < run.size(); ++skip) {
        decodings.push_back(DecodeBase64(run.substr(skip)));
    }
    for (std::size_t skip = 0; skip < 2 && skip < run.size(); ++skip) {
        decodings.push_back(DecodeHex(run.substr(skip)));
    }
    return decodings;
}

bool RunHoldsSecret(std::string_view run, const std::vector<std::string>& secrets) {
    const auto shortest = std::min_element(secrets.begin(), secrets.end(),
                                           [](const auto& a, const auto& b) { return a.size() < b.size(); });
    // Base64 of n bytes needs at least (4n + 2) / 3 characters: a 6-byte secret needs 8; hex needs
    // more, so it passes the same bound. The vector must not be empty, as MaskSecrets ensures.
    if (run.size() < (shortest->size() * 4 + 2) / 3) {
        return false; // too short to carry even the shortest secret encoded
    }
    for (const std::string& bytes : RunDecodings(run)) {
        for (const std::string& secret : secrets) {
            if (HoldsSecret(bytes, secret)) {
                return true;
            }
        }
    }
    return false;
}

// The end of the run of base64 or hexadecimal digits at `at`, its padding included.
std::size_t RunEnd(std::string_view text, std::size_t at) {
    std::size_t end = at;
    while (end < text.size() && IsRunCharacter(text[end])) {
        ++end;
    }
    // Padding is taken only after the run's last character, and joins the run so the mask covers
    // it.
    while (end < text.size() && text[end] == '=') {
        ++end;
    }
    return end;
}

} // namespace

std::string MaskSecrets(std::string_view text, const std::vector<std::string>& secrets,
                        const std::string& mask) {
    if (secrets.empty()) {
        return std::string(text);
    }
    std::string result;
    for (std::size_t at = 0; at < text.size();) {
        // Only at a run's first character, so each run is decoded once and not from each of its
        // inner places.
        if (IsRunCharacter(text[at]) && (at == 0 || !IsRunCharacter(text[at - 1]))) {
            const std::size_t end = RunEnd(text, at);
            if (RunHoldsSecret(text.substr(at, end - at), secrets)) {
                result += mask;
                at = end;
                continue;
            }
        }
        // A run without a secret is not skipped: its bytes still go through MatchAt one place at a
        // time.
        std::size_t longest = 0;
        for (const std::string& secret : secrets) {
            longest = std::max(longest, MatchAt(text, at, secret));
        }
        // The longest match over all secrets is replaced by a single mask, whatever its length.
        if (longest > 0) {
            result += mask;
            at += longest;
        } else {
            result += text[at++];
        }
    }
    return result;
}

} // namespace quillora
