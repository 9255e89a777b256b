#pragma once

#include <array>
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

    bool operator==(const TOptions&) const = default;
};

// A stored interval as an index of the list: values outside it are held at the nearer end.
int ClampUpdateInterval(int value);

// The stored options over `shown`: each value that exists replaces its entry; the language is not
// read (the dialog selects the language in use). The connection settings are read from the settings
// too. When the settings cannot be opened, nothing changes.
TOptions LoadOptions(TOptions shown);

// Writes, in this order: the connection settings, "Auto Update", "Auto Update Interval",
// "SelWebsitesDialog", "Language". Nothing when the settings cannot be opened.
void SaveOptions(const TOptions& options);

// The entry of `languages` selected when the dialog opens: the language in use (letter case ignored),
// else the first one; -1 for an empty list.
int LanguageIndexToSelect(const std::vector<std::string>& languages, const std::string& inUse);

} // namespace quillora
