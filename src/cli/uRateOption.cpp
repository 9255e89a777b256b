/*
 * Reads the --limit-rate value: an optional trailing K, M or G, in either case, sets how many KiB
 * one unit is, the digits before it are parsed with from_chars, and the product in KiB/s is turned
 * into bytes by UploadRateInBytes.
 */
#include "cli/uRateOption.h"

#include "cli/uCliCommand.h"
#include "settings/uOptionsModel.h"

#include <cctype>
#include <charconv>

namespace quillora::cli {

namespace {

// How many KiB one unit of the suffix is; 0 for a letter that is no suffix.
std::int64_t KiBPerUnit(char suffix) {
    switch (std::tolower(static_cast<unsigned char>(suffix))) {
    case 'k':
        return 1;
    case 'm':
        return 1024;
    case 'g':
        return 1024 * 1024;
    default:
        return 0;
    }
}

} // namespace

std::int64_t ParseRateOption(const std::string& text) {
    const TUsageError notASpeed("--limit-rate takes a speed in KiB/s, or with a suffix K, M or G (such as "
                                "500K or 5M), not \"" +
                                text + "\"");
    std::string_view digits = text;
    std::int64_t kibPerUnit = 1;
    // Only a trailing letter is taken as a suffix; an unknown one, such as the x of "5x", gives 0,
    // which the next check refuses.
    if (!digits.empty() && std::isalpha(static_cast<unsigned char>(digits.back()))) {
        kibPerUnit = KiBPerUnit(digits.back());
        digits.remove_suffix(1);
    }
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The leading-digit test refuses a sign such as "-5", which from_chars would accept; "5M"
    // passes as 5 × 1024 = 5120 KiB/s.
    if (kibPerUnit == 0 || digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.front())) ||
        end != digits.data() + digits.size()) {
        throw notASpeed;
    }
    if (error == std::errc::result_out_of_range || number > kHighestUploadRate / kibPerUnit) {
        throw TUsageError("--limit-rate can be at most " +
                          std::to_string(kHighestUploadRate / (1024 * 1024)) + "G, not \"" + text + "\"");
    }
    return UploadRateInBytes(static_cast<int>(number * kibPerUnit));
}

} // namespace quillora::cli
