#pragma once

#include <cstdint>
#include <string>

namespace quillora::cli {

// The speed given to --limit-rate: KiB/s, or with a suffix K, M or G (1024-based, either letter case),
// at most the Options' highest limit; in bytes per second, 0 for no limit. Anything else is a
// TUsageError that names the option and shows an example.
std::int64_t ParseRateOption(const std::string& text);

} // namespace quillora::cli
