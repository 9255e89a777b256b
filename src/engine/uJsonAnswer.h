#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillora {

// Documents nested deeper than this are refused (a 10,000-level answer must not recurse or blow up).
inline constexpr int kMaxJsonDepth = 512;

// The inside of a JSON string holding the text: " \ and control characters escaped (\n, \t, \u001F),
// valid UTF-8 kept as it is and every byte that is no part of valid UTF-8 replaced by U+FFFD, so that
// the result between quotes is always a valid JSON string.
std::string JsonEscape(std::string_view text);

// The text with every byte that is no part of valid UTF-8 replaced by U+FFFD, for showing a text that
// may hold other bytes (a file name) as readable characters.
std::string WithValidUtf8(std::string_view text);

// A path into a JSON answer: member names joined by ".", array elements as [n]:
// "video.uuid", "items[0].id", "query.tokens.csrftoken", "[2]", "error". A member name holding
// "." "[" or "]" is written ["name"] (with \" and \\ inside). Empty path = the whole answer.
// Empty when the path is well formed, else what is wrong with it (for the catalogue checker).
std::string JsonPathError(std::string_view path);

// The value at the path: a string as its text (unescaped UTF-8), a number, true or false as
// written, null as "", an object or array as its compact JSON text (bounded by the answer's size).
// nullopt when the text is no JSON, deeper than kMaxJsonDepth, the path is malformed, or nothing is
// at the path. Where an object names a member twice, the first one counts.
std::optional<std::string> FindJsonValue(std::string_view json, std::string_view path);

// Empty when the text is one valid JSON value within kMaxJsonDepth, else a short reason with the
// byte position ("invalid JSON at byte 17: ...").
std::string JsonError(std::string_view text);

// The message a website put into an error answer, for the row's error text: for a JSON answer the
// first present of "error_description", "detail", "message", "error" (a string; or an object's
// "info", "message" or "code"), "errors[0].message", "errors[0]" (a string); for a text answer
// that is not HTML its first non-blank line; for HTML the <title>. At most 300 bytes (cut at a
// UTF-8 boundary, "…" added), control characters removed. Empty when there is none.
std::string WebsiteMessage(std::string_view body);

} // namespace quillora
