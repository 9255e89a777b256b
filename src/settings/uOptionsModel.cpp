/*
 * Bridges the Options dialog and the stored settings key. LoadOptions lays each stored value over
 * the dialog's defaults, and SaveOptions writes the fields back one by one. The clamp helpers keep
 * stored numbers within the ranges the dialog can show. Stored numbers arrive as unsigned DWORDs
 * and are read as signed before clamping, so a stored -1 becomes 0 rather than a huge index.
 * Connection settings are read and written alongside, and both paths return early when the key
 * cannot be opened.
 */
#include "settings/uOptionsModel.h"

#include "common/uFileUtils.h"
#include "diagnostics/uDebug.h"
#include "settings/uConnectionSettings.h"
#include "settings/uRegistry.h"
#include "settings/uSettings.h"

#include <algorithm>
#include <cstdint>

namespace quillora {

namespace {

// The settings key, created when missing; none when the settings cannot be opened.
std::optional<TRegistryKey> OpenSettings() {
    // Any std::exception from opening the key is logged and turned into no key, so callers treat
    // it like a missing one.
    try {
        return TRegistryKey::OpenOrCreate(kSettingsKey);
    } catch (const std::exception& error) {
        DebugLog(error.what());
        return std::nullopt;
    }
}

// A DWORD holds negative numbers as their two's complement.
int SignedDword(std::uint32_t value) {
    // For example 0xFFFFFFFF gives -1 and 0x00000005 gives 5.
    return static_cast<std::int32_t>(value);
}

} // namespace

int ClampUpdateInterval(int value) {
    // With the four interval keys the range is 0 to 3: a stored 7 becomes 3 and a stored -2
    // becomes 0.
    return std::clamp(value, 0, static_cast<int>(kUpdateIntervalKeys.size()) - 1);
}

int ClampUploadRate(int value) {
    return value < 0 ? 0 : std::min(value, kHighestUploadRate);
}

std::int64_t UploadRateInBytes(int kibPerSecond) {
    // The value is widened to 64 bits before multiplying, so the highest rate, 10485760 KiB/s,
    // gives 10737418240 bytes without int overflow.
    return std::int64_t{kibPerSecond} * 1024;
}

std::int64_t StoredMaxUploadRate() {
    try {
        const auto key = TRegistryKey::Open(kSettingsKey);
        // A missing key and a missing or non-DWORD value both end as 0, which means no limit.
        const auto rate = key ? key->ReadDword("MaxUploadRate") : std::nullopt;
        return rate ? UploadRateInBytes(ClampUploadRate(SignedDword(*rate))) : 0;
    } catch (const std::exception& error) {
        DebugLog(error.what());
        return 0;
    }
}

TOptions LoadOptions(TOptions shown) {
    const auto key = OpenSettings();
    if (!key) {
        return shown;
    }
    // This runs only after the key has opened, so a failed open leaves the connection settings
    // unread too.
    ReadConnectionSettings();
    if (const auto autoUpdate = key->ReadDword("Auto Update")) {
        shown.AutoUpdate = *autoUpdate != 0;
    }
    if (const auto selectWebsites = key->ReadDword("SelWebsitesDialog")) {
        // The stored value says whether the dialog shows, which is the inverse of the field.
        shown.DontShowSelectWebsites = *selectWebsites == 0;
    }
    if (const auto interval = key->ReadDword("Auto Update Interval")) {
        shown.UpdateInterval = ClampUpdateInterval(SignedDword(*interval));
    }
    if (const auto rate = key->ReadDword("MaxUploadRate")) {
        shown.MaxUploadRate = ClampUploadRate(SignedDword(*rate));
    }
    return shown;
}

void SaveOptions(const TOptions& options) {
    // The opened key is not kept: opening here only checks that the settings are reachable and
    // creates the key before the separate writes.
    if (!OpenSettings()) {
        return;
    }
    WriteConnectionSettings();
    WriteRegBool(kSettingsKey, "Auto Update", options.AutoUpdate);
    WriteRegInteger(kSettingsKey, "Auto Update Interval", options.UpdateInterval);
    WriteRegBool(kSettingsKey, "SelWebsitesDialog", !options.DontShowSelectWebsites);
    WriteRegString(kSettingsKey, "Language", options.Language);
    WriteRegInteger(kSettingsKey, "MaxUploadRate", options.MaxUploadRate);
}

int LanguageIndexToSelect(const std::vector<std::string>& languages, const std::string& inUse) {
    const auto found = std::find_if(languages.begin(), languages.end(),
                                    [&](const std::string& name) { return SameTextAscii(name, inUse); });
    if (found != languages.end()) {
        return static_cast<int>(found - languages.begin());
    }
    return languages.empty() ? -1 : 0;
}

} // namespace quillora
