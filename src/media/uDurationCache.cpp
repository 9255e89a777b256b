#include "media/uDurationCache.h"

namespace quillora {

TVideoDuration TDurationCache::DurationOf(const std::filesystem::path& file, std::stop_token stop) {
    std::error_code error;
    TEntry entry;
    entry.Size = std::filesystem::file_size(file, error);
    if (!error) {
        entry.Modified = std::filesystem::last_write_time(file, error);
    }
    if (error) {
        return std::nullopt; // gone or unreadable; asked again once it is back
    }
    {
        const std::lock_guard lock(FMutex);
        const auto known = FEntries.find(file.string());
        if (known != FEntries.end() && known->second.Size == entry.Size &&
            known->second.Modified == entry.Modified) {
            return known->second.Duration;
        }
    }
    // Probed outside the lock: another thread's files need not wait for this one.
    entry.Duration = ProbeVideoDuration(file, stop);
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    const std::lock_guard lock(FMutex);
    FEntries[file.string()] = entry;
    return entry.Duration;
}

} // namespace quillora
