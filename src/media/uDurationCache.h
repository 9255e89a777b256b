#pragma once

#include "media/uVideoDuration.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <unordered_map>

namespace quillora {

// Durations already probed, by file, trusted while the file keeps its size and modification time: a
// file replaced or re-encoded under the same name is probed again. Used from any thread.
class TDurationCache {
public:
    // The file's duration, probed now unless it is known for the file as it is. A probe ended by `stop`
    // is not remembered.
    TVideoDuration DurationOf(const std::filesystem::path& file, std::stop_token stop = {});

private:
    struct TEntry {
        std::uintmax_t Size = 0;
        std::filesystem::file_time_type Modified;
        TVideoDuration Duration;
    };

    std::mutex FMutex;
    std::unordered_map<std::string, TEntry> FEntries;
};

} // namespace quillora
