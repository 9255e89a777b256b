/*
 * Parses a step's expected HTTP statuses into exact codes and hundreds classes, tests a status
 * against them, and builds the error text for an unexpected answer, cutting the address at its
 * query and passing it and the website's words through RedactSecrets.
 */
#include "engine/uAnswerCheck.h"

#include "diagnostics/uDebug.h"
#include "engine/uJsonAnswer.h"

#include <algorithm>
#include <charconv>

namespace quillora {

std::optional<TExpectedStatuses> TExpectedStatuses::Parse(std::string_view text) {
    TExpectedStatuses statuses;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(", \t\r\n", at);
        if (start == std::string_view::npos) {
            break;
        }
        // The last item has no delimiter after it, so min turns npos into the text's end.
        const std::size_t end = std::min(text.find_first_of(", \t\r\n", start), text.size());
        const std::string_view item = text.substr(start, end - start);
        at = end;
        if (item.size() == 3 && item[0] >= '1' && item[0] <= '5' && (item[1] == 'x' || item[1] == 'X') &&
            (item[2] == 'x' || item[2] == 'X')) {
            statuses.FClasses.push_back(item[0] - '0');
            continue;
        }
        long code = 0;
        const auto [parsed, error] = std::from_chars(item.data(), item.data() + item.size(), code);
        // Anything but a whole code from 100 to 599, such as "20a" or "99", rejects the entire
        // list rather than being skipped.
        if (error != std::errc() || parsed != item.data() + item.size() || code < 100 || code > 599) {
            return std::nullopt;
        }
        statuses.FCodes.push_back(code);
    }
    return statuses;
}

bool TExpectedStatuses::Accepts(long status) const {
    if (FCodes.empty() && FClasses.empty()) {
        return status > 0 && status < 400;
    }
    // A class matches by the hundreds digit: 308 / 100 is 3, which "3xx" accepts.
    return std::find(FCodes.begin(), FCodes.end(), status) != FCodes.end() ||
           std::find(FClasses.begin(), FClasses.end(), status / 100) != FClasses.end();
}

std::string AddressForMessages(const std::string& url) {
    // With neither ? nor #, npos makes substr keep the whole address.
    return RedactSecrets(url.substr(0, url.find_first_of("?#")));
}

std::string UnexpectedAnswerText(const std::string& method, const std::string& url,
                                 const THTTPResponse& answer) {
    std::string text =
        "The website answered \"" + answer.StatusLine + "\" to " + method + " " + AddressForMessages(url);
    const std::string message = WebsiteMessage(answer.Body);
    if (!message.empty()) {
        text += ": " + RedactSecrets(message);
    }
    return text + ".";
}

} // namespace quillora
