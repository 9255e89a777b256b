/*
 * Turns website answers into short readable texts and looks up values in JSON answers by a path.
 * TPathParser first splits a path string into member and index steps. ReadJson then drives the
 * library's event parser through TJsonPathReader, which validates the whole text, follows only the
 * containers on the path and keeps the value found there. JsonMessage, HtmlTitle and FirstLine
 * pick an error message out of a JSON, HTML or plain body, and each of them passes it through
 * ShortText. JsonEscape and WithValidUtf8 share ShortText's UTF-8 check.
 */
#include "engine/uJsonAnswer.h"

#include "common/uFileUtils.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

namespace quillora {
namespace {

// Put in place of each byte that starts no valid character, three bytes of output for one of
// input.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";
// Byte limits given to ShortText, for a website's message and for a parser's reason.
constexpr std::size_t kMaxWebsiteMessage = 300;
constexpr std::size_t kMaxParseReason = 160;

// The length of the valid UTF-8 character that the text starts with; 0 when its first bytes are none.
std::size_t Utf8CharacterLength(std::string_view text) {
    // Callers pass a non-empty text, because the first byte is read without a check. Bytes below
    // 0x80 are ASCII, one byte each.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Lead bytes 0x80–0xC1 and 0xF5–0xFF start no character: they are continuation bytes, overlong
    // forms of ASCII, or code points beyond U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : low;   // overlong
        high = lead == 0xED ? 0x9F : high; // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : low;   // overlong
        high = lead == 0xF4 ? 0x8F : high; // beyond U+10FFFF
    } else {
        return 0;
    }
    // A character cut off by the text's end counts as invalid, so a truncated sequence at the end
    // becomes U+FFFD as well.
    if (text.size() < length) {
        return 0;
    }
    // Only the byte after the lead uses the narrowed range. For example, E0 80 80 fails because
    // its second byte is below 0xA0, while E0 A0 80 passes.
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) {
            return 0;
        }
    }
    return length;
}

// U+0080–U+009F, the C1 controls, are encoded as C2 followed by 80–9F; ShortText drops them just
// as it drops the C0 controls.
bool IsC1Control(std::string_view character) {
    return character.size() == 2 && static_cast<unsigned char>(character[0]) == 0xC2 &&
           static_cast<unsigned char>(character[1]) < 0xA0;
}

// The text on one line for a message: valid UTF-8 without control characters (line breaks and tabs
// become spaces, runs of spaces one), trimmed, and cut at a character's end to at most `limit` bytes
// with "…" when it is longer. Reads no further into the text than the result needs.
std::string ShortText(std::string_view text, std::size_t limit) {
    std::string out;
    // One byte beyond the limit and a trailing space more tell whether the text goes on.
    for (std::size_t at = 0; at < text.size() && out.size() <= limit + 1;) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Whitespace becomes one space, and only after some other text, so leading blanks and runs
        // collapse: "\n  a\t\tb" gives "a b".
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r') {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
            ++at;
        } else if (byte < 0x20 || byte == 0x7F) {
            // Other C0 controls and DEL are dropped without leaving a space, so "a\x01b" gives
            // "ab".
            ++at;
        } else {
            const std::size_t length = Utf8CharacterLength(text.substr(at));
            const std::string_view character = text.substr(at, length);
            // An invalid byte is consumed alone and written as U+FFFD; a valid C1 control is
            // skipped whole.
            if (length == 0) {
                out += kReplacementCharacter;
            } else if (!IsC1Control(character)) {
                out += character;
            }
            at += length == 0 ? 1 : length;
        }
    }
    // The trailing space is dropped before the length test, so a text that fits once its trailing
    // blanks are gone is returned whole.
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    if (out.size() <= limit) {
        return out;
    }
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    // The cut leaves room for the three-byte ellipsis, which needs a limit of at least 3. Stepping
    // back over continuation bytes lands the cut on a character's first byte. With limit 300, cut
    // starts at 297; if byte 297 is the second byte of "é", the cut moves to 296, giving 296 bytes
    // plus "…", 299 in all.
    std::size_t cut = limit - kEllipsis.size();
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    out.resize(cut);
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out += kEllipsis;
}

// One step of a path: a member name, or an array index when IsIndex.
struct TPathStep {
    bool IsIndex = false;
    std::string Name;
    std::size_t Index = 0;
};

// Steps is cleared whenever Error is set, so a caller never gets a partly parsed path.
struct TParsedPath {
    std::vector<TPathStep> Steps;
    std::string Error;
};

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Parses one step per loop turn, with FAt as the current byte of the path.
class TPathParser {
public:
    explicit TPathParser(std::string_view path) : FPath(path) {}

    // An empty path gives no steps and no error, which the reader takes as the whole answer. Each
    // step after the first needs a "." unless it begins with "[": "a[0].b" gives a, 0, b, while
    // "[0]b" fails at "b", and ".a" and "a." fail with a missing name.
    TParsedPath Parse() {
        TParsedPath parsed;
        while (FAt < FPath.size() && parsed.Error.empty()) {
            if (FPath[FAt] == '[') {
                ++FAt;
                parsed.Error = FAt < FPath.size() && FPath[FAt] == '"' ? QuotedName(parsed) : Index(parsed);
                if (parsed.Error.empty()) {
                    parsed.Error = Expect(']');
                }
            } else {
                if (!parsed.Steps.empty()) {
                    parsed.Error = Expect('.');
                }
                if (parsed.Error.empty()) {
                    parsed.Error = PlainName(parsed);
                }
            }
        }
        if (!parsed.Error.empty()) {
            parsed.Steps.clear();
        }
        return parsed;
    }

private:
    // Positions are reported from 1, so failing at FAt 0 reads "at byte 1".
    std::string Problem(const std::string& what) const {
        return what + " at byte " + std::to_string(FAt + 1) + " of the JSON path \"" + std::string(FPath) +
               "\"";
    }

    std::string Expect(char wanted) {
        if (FAt >= FPath.size() || FPath[FAt] != wanted) {
            return Problem(std::string("expected \"") + wanted + "\"");
        }
        ++FAt;
        return {};
    }

    std::string PlainName(TParsedPath& parsed) {
        const std::size_t start = FAt;
        // A plain name runs up to the next ".", "[" or "]"; every other byte, quotes and spaces
        // included, belongs to it.
        while (FAt < FPath.size() && std::string_view(".[]").find(FPath[FAt]) == std::string_view::npos) {
            ++FAt;
        }
        if (FAt == start) {
            return Problem(
                "a member name is missing (write a name holding \".\", \"[\" or \"]\" as [\"name\"])");
        }
        parsed.Steps.push_back({false, std::string(FPath.substr(start, FAt - start)), 0});
        return {};
    }

    std::string QuotedName(TParsedPath& parsed) {
        ++FAt; // the opening quote
        std::string name;
        while (FAt < FPath.size() && FPath[FAt] != '"') {
            if (FPath[FAt] == '\\') {
                ++FAt;
                if (FAt >= FPath.size() || (FPath[FAt] != '"' && FPath[FAt] != '\\')) {
                    return Problem("a backslash in a quoted member name must be followed by \" or \\");
                }
            }
            name += FPath[FAt++];
        }
        if (FAt >= FPath.size()) {
            return Problem("the quoted member name is not closed with \"");
        }
        ++FAt; // the closing quote
        parsed.Steps.push_back({false, std::move(name), 0});
        return {};
    }

    std::string Index(TParsedPath& parsed) {
        const std::size_t start = FAt;
        while (FAt < FPath.size() && IsAsciiDigit(FPath[FAt])) {
            ++FAt;
        }
        std::size_t index = 0;
        // from_chars into size_t reports an index too large for it as result_out_of_range, so it
        // becomes an error instead of a wrapped number. "[-1]" and "[x]" fail on the empty digit
        // run. Resetting FAt makes the message point at the byte after "[".
        const auto [end, error] = std::from_chars(FPath.data() + start, FPath.data() + FAt, index);
        if (FAt == start || error != std::errc()) {
            FAt = start;
            return Problem("expected an array index (digits) or a quoted member name after \"[\"");
        }
        parsed.Steps.push_back({true, {}, index});
        return {};
    }

    std::string_view FPath;
    std::size_t FAt = 0;
};

enum class TJsonKind { String, Number, Boolean, Null, Object, Array };

// Text holds a scalar as written, a string unescaped, a container as compact JSON, and nothing for
// null.
struct TJsonValue {
    TJsonKind Kind = TJsonKind::Null;
    std::string Text;
};

struct TReadOutcome {
    std::string Error; // empty when the text is valid JSON within kMaxJsonDepth
    std::optional<TJsonValue> Found;
};

// Reads a JSON text event by event, without a tree of it, checking it and looking for the value at a
// path (no path: only checks). Only the containers from the root down to the path's value are
// followed; a container found at the path is written out as compact JSON while it is read.
class TJsonPathReader {
public:
    using TJson = nlohmann::json;

    // With no path FSearching starts false, so BeginValue answers Elsewhere for every value and
    // FPath is never read.
    explicit TJsonPathReader(const std::vector<TPathStep>* path) : FPath(path), FSearching(path != nullptr) {}

    // Moves the results out, so a second call returns empty ones.
    TReadOutcome Take() { return {std::move(FError), std::move(FFound)}; }

    // These lower-case handlers are what the library's event parser calls; returning true keeps it
    // parsing.
    bool null() { return Scalar(TJsonKind::Null, "null"); }
    bool boolean(bool value) { return Scalar(TJsonKind::Boolean, value ? "true" : "false"); }
    bool number_integer(TJson::number_integer_t value) {
        return Scalar(TJsonKind::Number, std::to_string(value));
    }
    bool number_unsigned(TJson::number_unsigned_t value) {
        return Scalar(TJsonKind::Number, std::to_string(value));
    }
    // A float keeps the text the parser hands over; integers are printed again with to_string.
    bool number_float(TJson::number_float_t, const std::string& written) {
        return Scalar(TJsonKind::Number, written);
    }
    bool string(std::string& value) { return Scalar(TJsonKind::String, value); }
    bool binary(TJson::binary_t&) { return true; } // never in JSON text

    bool start_object(std::size_t) { return Open(false); }
    bool start_array(std::size_t) { return Open(true); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    // Inside a captured object the comma goes before a member's key, which is why BeginValue adds
    // commas only in arrays. On the path, each key of the container at FOnPath decides whether the
    // value after it is the next step; an index step never matches a key.
    bool key(std::string& name) {
        if (FCaptureDepth > 0) {
            TCaptured& container = FCaptured.back();
            if (container.HasElements) {
                FCapture += ',';
            }
            container.HasElements = true;
            FCapture += '"' + JsonEscape(name) + "\":";
        } else if (FSearching && FDepth == FOnPath) {
            const TPathStep& step = (*FPath)[FDepth - 1];
            FKeyMatches = !step.IsIndex && step.Name == name;
        }
        return true;
    }

    // Returning false stops the parser. If "parse error" or the following ": " is missing from the
    // library's text, find yields npos and the whole text becomes the reason.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
        // The library's text is "[json.exception.parse_error.101] parse error at line 1, column 2: why".
        const std::string_view what = error.what();
        const std::size_t reason = what.find(": ", what.find("parse error"));
        FError =
            "invalid JSON at byte " + std::to_string(position) + ": " +
            ShortText(reason == std::string_view::npos ? what : what.substr(reason + 2), kMaxParseReason);
        return false;
    }

private:
    // What a value that begins now is to the search.
    enum class TRole { Elsewhere, OnTheWay, Found, InsideFound };

    // One container open inside the capture: its kind picks the closing bracket, and HasElements
    // tells whether the next element needs a comma first.
    struct TCaptured {
        bool IsArray = false;
        bool HasElements = false;
    };

    // Called at the start of every value, before Open raises FDepth, so FDepth is the depth of the
    // value's parent. The root needs no step. For "items[0].id", the id value's parent is at depth
    // 3, which equals the 3 steps, so it is Found.
    TRole BeginValue() {
        if (FCaptureDepth > 0) {
            TCaptured& container = FCaptured.back();
            if (container.IsArray && container.HasElements) {
                FCapture += ',';
            }
            container.HasElements = true;
            return TRole::InsideFound;
        }
        if (!FSearching || FDepth != FOnPath) {
            return TRole::Elsewhere;
        }
        if (FDepth > 0) {
            const TPathStep& step = (*FPath)[FDepth - 1];
            // In an array, every element start advances FNextIndex, so the step's index is matched
            // by counting; in an object, the preceding key has set FKeyMatches.
            const bool atStep = FInArray ? step.IsIndex && step.Index == FNextIndex++ : FKeyMatches;
            if (!atStep) {
                return TRole::Elsewhere;
            }
        }
        return static_cast<std::size_t>(FDepth) == FPath->size() ? TRole::Found : TRole::OnTheWay;
    }

    bool Scalar(TJsonKind kind, const std::string& written) {
        switch (BeginValue()) {
        case TRole::InsideFound:
            // Captured strings are escaped again so that the capture stays valid JSON.
            FCapture += kind == TJsonKind::String ? '"' + JsonEscape(written) + '"' : written;
            break;
        case TRole::Found:
            // Clearing FSearching makes every later value Elsewhere, so when a member name
            // repeats, the first one counts.
            FFound = TJsonValue{kind, kind == TJsonKind::Null ? std::string() : written};
            FSearching = false;
            break;
        case TRole::OnTheWay: // the path goes on into a value that has no members
            FSearching = false;
            break;
        case TRole::Elsewhere:
            break;
        }
        return true;
    }

    bool Open(bool isArray) {
        const TRole role = BeginValue();
        // The depth limit is checked before anything is recorded: the 513th nested opening sets
        // FError, and returning false ends the parse.
        if (++FDepth > kMaxJsonDepth) {
            FError = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
            return false;
        }
        // A container at the path starts the capture. FCaptureDepth is its depth after the
        // increment, which Close compares against to see the capture end.
        if (role == TRole::Found) {
            FCaptureDepth = FDepth;
            FFoundKind = isArray ? TJsonKind::Array : TJsonKind::Object;
        }
        if (role == TRole::Found || role == TRole::InsideFound) {
            FCapture += isArray ? '[' : '{';
            FCaptured.push_back({isArray, false});
        } else if (role == TRole::OnTheWay) {
            // A container on the way becomes the innermost one on the path, with its index count
            // and key match reset.
            FOnPath = FDepth;
            FInArray = isArray;
            FNextIndex = 0;
            FKeyMatches = false;
        }
        return true;
    }

    // Close runs before the decrement, so FDepth is still the depth of the closing container.
    bool Close() {
        if (FCaptureDepth > 0) {
            FCapture += FCaptured.back().IsArray ? ']' : '}';
            FCaptured.pop_back();
            if (FDepth == FCaptureDepth) {
                FFound = TJsonValue{FFoundKind, std::move(FCapture)};
                FCaptureDepth = 0;
                FSearching = false;
            }
        } else if (FSearching && FDepth == FOnPath) {
            FSearching = false; // the container on the path ends without the value
        }
        --FDepth;
        return true;
    }

    const std::vector<TPathStep>* FPath;
    bool FSearching;
    // The number of containers open now, the root counted as 1.
    int FDepth = 0;
    // The containers from the root down that lie on the path; of the innermost of them, its kind, the
    // index of its next element (an array) or whether its current member is the path's (an object).
    int FOnPath = 0;
    bool FInArray = false;
    std::size_t FNextIndex = 0;
    bool FKeyMatches = false;
    // The container found at the path while it is written out: its depth (0: none), kind and text, and
    // the containers open inside it.
    int FCaptureDepth = 0;
    TJsonKind FFoundKind = TJsonKind::Object;
    std::string FCapture;
    std::vector<TCaptured> FCaptured;

    std::optional<TJsonValue> FFound;
    std::string FError;
};

// Parsing continues after the value is found, so a later syntax error or too deep nesting still
// sets Error.
TReadOutcome ReadJson(std::string_view json, const std::vector<TPathStep>* path) {
    TJsonPathReader reader(path);
    TJsonPathReader::TJson::sax_parse(json.begin(), json.end(), &reader);
    return reader.Take();
}

// A value found before a later error is dropped, because the error is checked first.
std::optional<TJsonValue> FindTypedJsonValue(std::string_view json, std::string_view path) {
    const TParsedPath parsed = TPathParser(path).Parse();
    if (!parsed.Error.empty()) {
        return std::nullopt;
    }
    TReadOutcome outcome = ReadJson(json, &parsed.Steps);
    if (!outcome.Error.empty()) {
        return std::nullopt;
    }
    return std::move(outcome.Found);
}

std::string_view TrimmedStart(std::string_view text) {
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Each path costs a full parse of the answer, tried in the listed order. A value that is an
// object, array, boolean or null, or whose text shortens to nothing, lets the next path try, so an
// "error" object falls through to "error.info".
std::string JsonMessage(std::string_view json) {
    static const char* const kMessagePaths[] = {
        "error_description", "detail",     "message",           "error",    "error.info",
        "error.message",     "error.code", "errors[0].message", "errors[0]"};
    for (const char* path : kMessagePaths) {
        const std::optional<TJsonValue> value = FindTypedJsonValue(json, path);
        if (value && (value->Kind == TJsonKind::String || value->Kind == TJsonKind::Number)) {
            std::string message = ShortText(value->Text, kMaxWebsiteMessage);
            if (!message.empty()) {
                return message;
            }
        }
    }
    return {};
}

std::string HtmlTitle(std::string_view html) {
    // The search runs in a lower-cased copy so that "<TITLE>" matches, and its positions are used
    // in the original. Starting after the first ">" past "<title" skips attributes: "<title
    // lang=en>Not found</title>" gives "Not found". Without a closing tag the rest of the text is
    // taken; with no "<title" the message is empty.
    const std::string lowered = AsciiLower(std::string(html));
    const std::size_t tag = lowered.find("<title");
    const std::size_t start = tag == std::string::npos ? tag : lowered.find('>', tag);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t end = lowered.find("</title", start);
    return ShortText(html.substr(start + 1, end == std::string::npos ? end : end - start - 1),
                     kMaxWebsiteMessage);
}

std::string FirstLine(std::string_view text) {
    // A "\r" before the line break becomes a trailing space, which ShortText trims.
    return ShortText(text.substr(0, text.find('\n')), kMaxWebsiteMessage);
}

} // namespace

namespace {

// Appends the character that begins at `at` (a byte of 0x80 or more), or U+FFFD for a byte that begins
// none; returns where the next character begins.
std::size_t AppendNonAsciiCharacter(std::string& out, std::string_view text, std::size_t at) {
    // at must lie inside the text. An invalid byte is consumed alone, so the next byte can start a
    // character of its own.
    const std::size_t length = Utf8CharacterLength(text.substr(at));
    out += length == 0 ? kReplacementCharacter : text.substr(at, length);
    return at + (length == 0 ? 1 : length);
}

} // namespace

std::string WithValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // ASCII bytes, control characters included, are copied unchanged; only bytes of 0x80 and
        // above are checked.
        if (static_cast<unsigned char>(text[at]) >= 0x80) {
            at = AppendNonAsciiCharacter(out, text, at);
        } else {
            out += text[at++];
        }
    }
    return out;
}

std::string JsonEscape(std::string_view text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Non-ASCII bytes need no JSON escape, only the UTF-8 check.
        if (byte >= 0x80) {
            at = AppendNonAsciiCharacter(out, text, at);
            continue;
        }
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (byte < 0x20) {
                out += "\\u00";
                out += kDigits[byte >> 4];
                out += kDigits[byte & 0x0F];
            } else {
                out += static_cast<char>(byte);
            }
        }
        ++at;
    }
    return out;
}

std::string JsonPathError(std::string_view path) {
    return TPathParser(path).Parse().Error;
}

std::optional<std::string> FindJsonValue(std::string_view json, std::string_view path) {
    std::optional<TJsonValue> value = FindTypedJsonValue(json, path);
    if (!value) {
        return std::nullopt;
    }
    return std::move(value->Text);
}

// With no path the reader only validates and never records a value.
std::string JsonError(std::string_view text) {
    return ReadJson(text, nullptr).Error;
}

std::string WebsiteMessage(std::string_view body) {
    // Leading blanks are skipped before the kind of body is decided.
    const std::string_view text = TrimmedStart(body);
    if (text.empty()) {
        return {};
    }
    // Only a body that starts with "{" or "[" and parses is read as JSON. A broken "{..." body or
    // a bare JSON string falls through to its first line. A body starting with "<" gives its title
    // or nothing, never its first line.
    if ((text.front() == '{' || text.front() == '[') && JsonError(text).empty()) {
        return JsonMessage(text);
    }
    return text.front() == '<' ? HtmlTitle(text) : FirstLine(text);
}

} // namespace quillora
