#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillora {

// The entries of the update interval list, by "Auto Update Interval": their language keys.
inline constexpr std::array<const char*, 4> kUpdateIntervalKeys = {
    "cSUpdateApplicationStarts", "cSUpdate3Days", "cSUpdateWeekly", "cSUpdateMonthly"};

// What the Options dialog edits besides the connection settings; the defaults are its first look.
struct TOptions {
    bool AutoUpdate = true;              // "Auto Update"
    int UpdateInterval = 1;              // "Auto Update Interval", an index of kUpdateIntervalKeys
    bool DontShowSelectWebsites = false; // the opposite of "SelWebsitesDialog"
    std::string Language;                // "Language": the selected entry, empty when none
    int MaxUploadRate = 0;               // "MaxUploadRate": the upload speed limit in KiB/s, 0 for none

    bool operator==(const TOptions&) const = default;
};

// A stored interval as an index of the list: values outside it are held at the nearer end.
int ClampUpdateInterval(int value);

// The highest upload speed limit that can be set, in KiB/s (10 GiB/s, beyond any connection).
inline constexpr int kHighestUploadRate = 10 * 1024 * 1024;
// A stored upload speed limit in KiB/s: a negative one is no limit, a higher one the highest.
int ClampUploadRate(int value);
// An upload speed limit in KiB/s as bytes per second, as SetMaxUploadRate takes it.
std::int64_t UploadRateInBytes(int kibPerSecond);
// The stored upload speed limit in bytes per second, as the front ends apply it at start and after
// the Options dialog; 0 when none is stored or the settings cannot be read.
std::int64_t StoredMaxUploadRate();

// The stored options over `shown`: each value that exists replaces its entry; the language is not
// read (the dialog selects the language in use). The connection settings are read from the settings
// too. When the settings cannot be opened, nothing changes.
TOptions LoadOptions(TOptions shown);

// Writes, in this order: the connection settings, "Auto Update", "Auto Update Interval",
// "SelWebsitesDialog", "Language", "MaxUploadRate". Nothing when the settings cannot be opened.
void SaveOptions(const TOptions& options);

// The entry of `languages` selected when the dialog opens: the language in use (letter case ignored),
// else the first one; -1 for an empty list.
int LanguageIndexToSelect(const std::vector<std::string>& languages, const std::string& inUse);

} // namespace quillora
