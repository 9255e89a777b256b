#pragma once

#include "http/uHTTPWrapper.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// The statuses a step of a script accepts, written as a list of codes and classes separated by commas
// or blanks: "200", "200,201", "2xx, 308". An empty text accepts every status below 400.
class TExpectedStatuses {
public:
    // nullopt when the text holds anything but codes from 100 to 599 and classes 1xx to 5xx.
    static std::optional<TExpectedStatuses> Parse(std::string_view text);

    bool Accepts(long status) const;

private:
    std::vector<long> FCodes;
    std::vector<long> FClasses; // 2 for "2xx"
};

// The row's error text for an answer a step did not expect: the method, the address without its query
// (which may carry tokens), the status line and the website's own words when its answer has some.
std::string UnexpectedAnswerText(const std::string& method, const std::string& url,
                                 const THTTPResponse& answer);

// The address without its query and fragment, for messages.
std::string AddressForMessages(const std::string& url);

} // namespace quillora
